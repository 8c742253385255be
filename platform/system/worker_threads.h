// Work handed to threads of its own where the system lets one start.
//
// A thread may fail to start (std::system_error: a process or user limit on threads,
// no memory for its stack). The work is then done on the calling thread instead, so a
// caller gets the same result with or without the threads, only later.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace mosaic {

// The threads started for one piece of work; destroying the object (or Join) waits for
// all of them. Each task must be safe to run on any thread: what it shares with the
// others is read-only or its own part of the output.
class WorkerThreads {
 public:
  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Starts `task` on a new thread; when no thread can be started, runs it on the
  // calling thread before returning.
  void Start(std::function<void()> task);

  // Waits for every task started so far.
  void Join();

 private:
  std::vector<std::jthread> threads_;
};

// Runs `work` on `threads` threads at once, the calling thread among them, and returns
// once every copy has returned. Each copy takes its share from what `work` itself hands
// out (a counter, a queue), so a helper thread that cannot start leaves its share to the
// others, the calling thread at least, and the work done is the same.
void RunTogether(int threads, const std::function<void()>& work);

// Runs work(i) once for every i from 0 to count - 1 on at most `threads` threads, the
// calling thread among them, each taking the next number not yet taken (RunTogether).
// `work` must not throw; it may run on any of the threads, several at once.
void RunOnThreads(int count, int threads, const std::function<void(int)>& work);

// For tests: while set, no WorkerThreads starts a thread, as if the system refused
// every one (std::system_error, EAGAIN). Set it only while no worker runs.
void RefuseThreadsForTesting(bool refuse);

}  // namespace mosaic
