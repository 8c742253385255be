/*
 * Ties the flock to one descriptor: the constructor opens and locks it, and closing it releases
 * the lock.
 */
#include "platform/system/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/files.h"

namespace mosaic {

FolderLock::FolderLock(const std::string& folder)
    : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_ < 0) throw WriteIntoFolderError(folder, errno);
  // A signal may interrupt the wait, so EINTR retries.
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

FolderLock::~FolderLock() { ::close(fd_); }

}  // namespace mosaic
