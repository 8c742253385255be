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

}  // namespace
