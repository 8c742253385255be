#include "platform/system/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

namespace mosaic {

namespace {

std::atomic<bool> refuse_threads{false};

}  // namespace

void WorkerThreads::Start(std::function<void()> task) {
  try {
    if (refuse_threads.load(std::memory_order_relaxed)) {
      throw std::system_error(EAGAIN, std::generic_category(), "thread refused for testing");
    }
    // The thread gets a copy: a thread that fails to start may already have moved
    // from what it was given, and `task` is still needed then.
    threads_.emplace_back([task] { task(); });
  } catch (const std::system_error&) {
    task();
  }
}

void WorkerThreads::Join() {
  for (std::jthread& thread : threads_) thread.join();
  threads_.clear();
}

void RunTogether(int threads, const std::function<void()>& work) {
  WorkerThreads helpers;
  for (int t = 1; t < threads; ++t) helpers.Start(work);
  work();
}

void RunOnThreads(int count, int threads, const std::function<void(int)>& work) {
  std::atomic<int> next{0};
  RunTogether(std::min(threads, count), [&] {
    for (int i; (i = next++) < count;) work(i);
  });
}

void RefuseThreadsForTesting(bool refuse) { refuse_threads.store(refuse, std::memory_order_relaxed); }

}  // namespace mosaic
