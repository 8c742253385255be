// A system that lets no thread start, for the lifetime of an object: every WorkerThreads
// task then runs on the thread that starts it. Make one only while no worker runs.
#pragma once

#include "platform/system/worker_threads.h"

namespace mosaic {

class RefusedThreads {
 public:
  RefusedThreads() { RefuseThreadsForTesting(true); }
  ~RefusedThreads() { RefuseThreadsForTesting(false); }
  RefusedThreads(const RefusedThreads&) = delete;
  RefusedThreads& operator=(const RefusedThreads&) = delete;
};

}  // namespace mosaic
