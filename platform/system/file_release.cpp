#include "platform/system/file_release.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace mosaic {

namespace {

// One helper at a time: a new release first waits for the one before, so that no more
// than one deleted file's contents are ever waiting. At exit the last one is joined.
class Releaser {
 public:
  void Close(int fd) {
    const std::lock_guard lock(mutex_);
    helper_ = std::jthread([fd] { ::close(fd); });
  }
  void Finish() {
    const std::lock_guard lock(mutex_);
    if (helper_.joinable()) helper_.join();
  }

 private:
  std::mutex mutex_;
  std::jthread helper_;  // assigning a new one joins the one before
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
