#include "platform/system/file_replacer.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string_view>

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

// Replaces the trailing "XXXXXX" of `name` with random letters and digits.
void RandomiseName(std::string& name) {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> random{};
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    // Without random bytes the name is still one this process has not tried before.
    static std::atomic<unsigned> counter{0};
    const unsigned value = counter++ ^ (static_cast<unsigned>(::getpid()) << 8);
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<unsigned char>(value >> (i * 5));
  }
  for (std::size_t i = 0; i < random.size(); ++i) {
    name[name.size() - random.size() + i] = kLetters[random[i] % kLetters.size()];
  }
}

// Creates a new file named `pattern` with its "XXXXXX" made unique, as mkstemp does, but
// with the permissions 0666 less the umask, which the system applies itself: the file
// is then what any new file of the user's would be, and the umask is never read (it
// can only be read by changing it, for every thread at once). The descriptor, or -1
// with errno set.
int CreateUniqueFile(std::string& pattern) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    RandomiseName(pattern);
    const int fd = ::open(pattern.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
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
  fd_ = CreateUniqueFile(temporary_);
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
  throw EFCreateError("Cannot create file", path_, ErrnoText(error));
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
