/*
 * Tests RunOnThreads by what its callbacks leave behind: a parameterised case counts the runs of
 * each number, and a plain case records the ids of the threads used. The counters are atomic
 * because callbacks may overlap on several threads.
 */
#include "platform/system/work_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace mosaic;

namespace {

struct Spread {
  int count;
  int threads;
};

class RunOnThreadsCases : public testing::TestWithParam<Spread> {};

TEST_P(RunOnThreadsCases, EveryNumberRunsExactlyOnce) {
  const Spread spread = GetParam();
  std::vector<std::atomic<int>> runs(static_cast<std::size_t>(spread.count));
  RunOnThreads(spread.count, spread.threads, [&](int i) { ++runs[static_cast<std::size_t>(i)]; });
  for (int i = 0; i < spread.count; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)], 1) << i;
}

// The edge cases are no numbers at all, a thread count of 0, and more threads than numbers, as in
// 3 numbers on 20 threads.
INSTANTIATE_TEST_SUITE_P(Spreads, RunOnThreadsCases,
                         testing::Values(Spread{0, 4}, Spread{1, 1}, Spread{1, 8}, Spread{5, 0}, Spread{7, 3},
                                         Spread{600, 8}, Spread{3, 20}));

TEST(RunOnThreads, OneThreadIsTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::set<std::thread::id> seen;
  // The set has no lock, which holds as long as one thread makes all the inserts.
  RunOnThreads(10, 1, [&](int) { seen.insert(std::this_thread::get_id()); });
  EXPECT_EQ(seen, std::set<std::thread::id>{caller});
}

}  // namespace
