#include "platform/system/file_replacer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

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

// Creates a new file "<prefix>XXXXXX" of a name no file has, with the permissions of
// any new file (0666 less the umask, applied by the kernel); returns its descriptor or
// -1 with errno, and the name in `path`. mkstemp would make it 0600, and learning the
// umask to correct that means setting it, which no thread may do while others run:
// fragments are written on several threads at once.
int CreateUniqueFile(const std::string& prefix, std::string& path) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = prefix;
    for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is EEXIST
}

constexpr std::size_t kMaxChunk = std::size_t{1} << 20;

}  // namespace

// The temporary file sits in the same folder, so the rename never crosses file systems
// and replaces the old file in one step. No fsync: the promise is about what readers
// see, not about surviving a power cut.
FileReplacer::FileReplacer(std::string path, std::size_t expected_size)
    : path_(std::move(path)),
      chunk_capacity_(std::min(expected_size, kMaxChunk)) {
  fd_ = CreateUniqueFile(ExtractFilePath(path_) + ".mosaic-", temporary_);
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
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) Fail(errno);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) Fail(errno);
  temporary_.clear();  // it is `path` now
}

}  // namespace mosaic
