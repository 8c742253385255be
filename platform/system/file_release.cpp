#include "platform/system/file_release.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "platform/system/worker_threads.h"

namespace mosaic {

namespace {

// One helper at a time: a new release first waits for the one before, so that no more
// than one deleted file's contents are ever waiting. At exit the last one is joined.
// When no helper can start, the caller closes the file itself, and waits as it would
// without the helper.
class Releaser {
 public:
  void Close(int fd) {
    const std::lock_guard lock(mutex_);
    helper_.Join();
    helper_.Start([fd] { ::close(fd); });
  }
  void Finish() {
    const std::lock_guard lock(mutex_);
    helper_.Join();
  }

 private:
  std::mutex mutex_;
  WorkerThreads helper_;
};

Releaser& TheReleaser() {
  static Releaser releaser;
  return releaser;
}

}  // namespace

bool DeleteFileReleasingLater(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  const bool deleted = ::unlink(path.c_str()) == 0;
  if (fd < 0) return deleted;
  if (deleted) {
    TheReleaser().Close(fd);
  } else {
    ::close(fd);
  }
  return deleted;
}

void FinishFileReleases() { TheReleaser().Finish(); }

}  // namespace mosaic
