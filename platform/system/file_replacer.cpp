#include "platform/system/file_replacer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/base/errors.h"
#include "platform/system/errno_text.h"
#include "platform/system/files.h"

namespace mosaic {

namespace {

// Writes every byte, resuming after signals and short writes; 0 or the errno.
int WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// The permissions a newly created file gets (0666 less the umask); mkstemp makes 0600.
// The umask can only be read by setting it; the system runs on one thread.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

constexpr std::size_t kMaxChunk = std::size_t{1} << 20;

}  // namespace

// The temporary file sits in the same folder, so the rename never crosses file systems
// and replaces the old file in one step. No fsync: the promise is about what readers
// see, not about surviving a power cut.
FileReplacer::FileReplacer(std::string path, std::size_t expected_size)
    : path_(std::move(path)),
      temporary_(ExtractFilePath(path_) + ".mosaic-XXXXXX"),
      chunk_capacity_(std::min(expected_size, kMaxChunk)) {
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temporary_.clear();  // nothing was created
    Fail(errno);
  }
  chunk_.reserve(chunk_capacity_);
}

FileReplacer::~FileReplacer() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileReplacer::Fail(int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  throw EFCreateError("Cannot create file " + path_ + ": " + ErrnoText(error));
}

void FileReplacer::Flush() {
  if (chunk_.empty()) return;
  if (int error = WriteAll(fd_, chunk_); error != 0) Fail(error);
  chunk_.clear();
}

void FileReplacer::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) Fail(EBADF);  // a write after a failure or the commit
  if (chunk_.size() + bytes.size() > chunk_capacity_) Flush();
  if (bytes.size() >= chunk_capacity_) {
    if (int error = WriteAll(fd_, bytes); error != 0) Fail(error);
  } else {
    chunk_.insert(chunk_.end(), bytes.begin(), bytes.end());
  }
}

void FileReplacer::Commit() {
  if (fd_ < 0) Fail(EBADF);
  Flush();
  if (::fchmod(fd_, NewFileMode()) != 0) Fail(errno);
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) Fail(errno);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) Fail(errno);
  temporary_.clear();  // it is `path` now
}

}  // namespace mosaic
