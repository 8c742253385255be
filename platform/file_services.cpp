#include "file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <cstdlib>
#include <system_error>

#include "errors.h"

namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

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

std::string ExtractFilePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CreateDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) {
    throw EInOutError("Cannot create folder " + path + ": " + ErrnoText(errno));
  }
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  const FileContents contents = ReadWholeFileContents(path);
  const std::span<const uint8_t> bytes = contents.Bytes();
  return {bytes.begin(), bytes.end()};
}

FileContents ReadWholeFileContents(const std::string& path) {
  FileReader file(path);
  return file.TakeWhole();
}

// A regular file of known length is read by offset as needed. Anything else (a pipe, a
// file of /proc whose length shows as 0) can only be read from start to end, so it is
// read whole here.
FileReader::FileReader(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) Fail(errno);
  try {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) Fail(errno);
    if (S_ISDIR(info.st_mode)) Fail(EISDIR);
    if (static_cast<uint64_t>(info.st_size) > std::numeric_limits<std::size_t>::max() / 4) Fail(EFBIG);
    size_ = static_cast<std::size_t>(info.st_size);
    if (!S_ISREG(info.st_mode) || size_ == 0) ReadToEnd(65536);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

FileReader::~FileReader() { ::close(fd_); }

void FileReader::Fail(int error) const {
  throw EInOutError("Cannot read file " + path_ + ": " + ErrnoText(error));
}

FileContents FileReader::TakeWhole() {
  // The length is only a hint: the file may grow or shrink while it is read. One byte
  // more than the length lets the read that finds the end fit without growing.
  if (whole_ == nullptr) ReadToEnd(size_ + 1);
  return {std::move(whole_), size_};
}

void FileReader::ReadToEnd(std::size_t capacity) {
  whole_ = AllocateLargeBlock(capacity, /*zeroed=*/false);
  if (whole_ == nullptr) Fail(ENOMEM);
  size_ = 0;
  for (;;) {
    if (size_ == capacity) {
      if (capacity > std::numeric_limits<std::size_t>::max() / 4) Fail(EFBIG);
      capacity *= 2;
      LargeBlock larger = AllocateLargeBlock(capacity, /*zeroed=*/false);
      if (larger == nullptr) Fail(ENOMEM);
      std::memcpy(larger.get(), whole_.get(), size_);
      whole_ = std::move(larger);
    }
    const ssize_t got = ::read(fd_, whole_.get() + size_, capacity - size_);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (got == 0) return;
    size_ += static_cast<std::size_t>(got);
  }
}

void FileReader::ReadAt(std::size_t offset, std::span<uint8_t> into) const {
  if (whole_ != nullptr) {
    if (!into.empty()) std::memcpy(into.data(), whole_.get() + offset, into.size());
    return;
  }
  while (!into.empty()) {
    const ssize_t got = ::pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (got == 0) {
      throw EInOutError("Cannot read file " + path_ + ": the file became shorter while it was read");
    }
    into = into.subspan(static_cast<std::size_t>(got));
    offset += static_cast<std::size_t>(got);
  }
}

void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  FileReplacer file(path, 0);  // no chunk: the bytes go in one write
  file.Write(bytes);
  file.Commit();
}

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

std::string CreateTemporaryBmpFile() {
  const char* environment = std::getenv("TMPDIR");
  std::string folder = environment != nullptr && *environment != '\0' ? environment : "/tmp";
  if (!folder.ends_with('/')) folder += '/';
  std::string path = folder + "mosaic-XXXXXX.bmp";
  // mkstemps creates the file with O_EXCL: an existing file is never taken over.
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) {
    throw EFCreateError("Cannot create a temporary file in " + folder + ": " + ErrnoText(errno));
  }
  ::close(fd);
  return path;
}

uint32_t GetTickCount() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  // The count wraps after 2^32 ms, like the system counter it stands in for.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}
