// Spreading numbered pieces of work over a few threads.
#pragma once

#include <functional>

namespace mosaic {

// Runs work(i) once for every i from 0 to count - 1 on at most `threads` threads, the
// calling thread among them, each taking the next number not yet taken. A helper
// thread that cannot be started leaves its share to the others, the calling thread at
// least, so the work done is the same. `work` must not throw; it may run on any of the
// threads, several at once, and returns before this does.
void RunOnThreads(int count, int threads, const std::function<void(int)>& work);

}  // namespace mosaic
