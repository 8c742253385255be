// Work handed to threads of its own, and done on the caller when no thread starts.
#include "platform/system/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "support/refused_threads.h"

using namespace mosaic;

namespace {

// The threads that ran each of `count` tasks, and whether each task had run by the time
// Start returned.
struct Runs {
  std::vector<std::thread::id> thread;
  std::vector<bool> done_at_start;
};

Runs RunTasks(int count) {
  Runs runs{std::vector<std::thread::id>(count), std::vector<bool>(count)};
  std::vector<std::atomic<bool>> done(count);
  {
    WorkerThreads workers;
    for (int i = 0; i < count; ++i) {
      workers.Start([&runs, &done, i] {
        runs.thread[i] = std::this_thread::get_id();
        done[i] = true;
      });
      runs.done_at_start[i] = done[i];
    }
  }  // joined here
  for (int i = 0; i < count; ++i) EXPECT_TRUE(done[i]) << "task " << i;
  return runs;
}

TEST(WorkerThreads, RunsEachTaskOnAThreadOfItsOwn) {
  const Runs runs = RunTasks(5);
  const std::set<std::thread::id> threads(runs.thread.begin(), runs.thread.end());
  EXPECT_EQ(threads.size(), 5u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(WorkerThreads, RunsEveryTaskOnTheCallerWhenNoThreadStarts) {
  const RefusedThreads refused;
  const Runs runs = RunTasks(5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(runs.thread[i], std::this_thread::get_id()) << "task " << i;
    EXPECT_TRUE(runs.done_at_start[i]) << "task " << i;
  }
}

// Join waits for what was started and leaves the object ready for more.
TEST(WorkerThreads, JoinWaitsAndStartsAgain) {
  std::atomic<int> done{0};
  WorkerThreads workers;
  for (int i = 0; i < 3; ++i) workers.Start([&done] { ++done; });
  workers.Join();
  EXPECT_EQ(done, 3);
  workers.Start([&done] { ++done; });
  workers.Join();
  EXPECT_EQ(done, 4);
}

// Numbered work: each number exactly once, however the threads are spread, and also
// when no helper thread starts.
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

INSTANTIATE_TEST_SUITE_P(Spreads, RunOnThreadsCases,
                         testing::Values(Spread{0, 4}, Spread{1, 1}, Spread{1, 8}, Spread{5, 0}, Spread{7, 3},
                                         Spread{600, 8}, Spread{3, 20}));

TEST(RunOnThreads, EveryNumberRunsOnceOnTheCallerWhenNoThreadStarts) {
  const RefusedThreads refused;
  std::vector<int> runs(50);
  std::set<std::thread::id> seen;
  RunOnThreads(50, 8, [&](int i) {
    ++runs[static_cast<std::size_t>(i)];
    seen.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(runs, std::vector<int>(50, 1));
  EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(RunOnThreads, OneThreadIsTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::set<std::thread::id> seen;
  RunOnThreads(10, 1, [&](int) { seen.insert(std::this_thread::get_id()); });
  EXPECT_EQ(seen, std::set<std::thread::id>{caller});
}

}  // namespace
