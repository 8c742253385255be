#include "platform/system/file_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/base/errors.h"
#include "platform/memory/available_memory.h"
#include "platform/system/errno_text.h"
#include "platform/system/stop_signals.h"

namespace mosaic {

namespace {

// A stream read in order is read this many bytes at a time past what was asked, at
// most.
constexpr std::size_t kStreamStep = std::size_t{64} << 10;

// How often a wait for a stream's bytes looks at the stop signals: the signal may come
// to another thread, which leaves this one's wait as it was.
constexpr int kStopLookMilliseconds = 100;

// What a reader can read to an end: a file, a folder (refused as one below), a pipe.
// A device (/dev/zero, a terminal) may give bytes for ever, and a socket is no file.
bool Readable(const struct stat& info) { return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode); }

}  // namespace

// A regular file of known length is read by offset as needed. Anything else (a pipe, a
// file of /proc whose length shows as 0) can only be read from start to end, so it is
// read whole here, or, when the caller reads in order, as asked.
FileReader::FileReader(std::string path, StreamReading streams) : path_(std::move(path)) {
  const bool standard_input = streams == StreamReading::kInOrder && path_ == kStandardInput;
  struct stat info {};
  // The kind is looked at before the file is opened: opening a device may already do
  // something, and opening a socket fails with a word about devices.
  if (!standard_input && ::stat(path_.c_str(), &info) == 0 && !Readable(info)) Refuse("not a regular file");
  // A named pipe is opened without waiting for a writer, which no stop signal could end
  // (the handler's open resumes): ReadOnce waits for its bytes instead.
  fd_ = standard_input ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                       : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) Fail(errno);
  try {
    if (::fstat(fd_, &info) != 0) Fail(errno);
    waits_ = !S_ISREG(info.st_mode);
    if (S_ISDIR(info.st_mode)) Fail(EISDIR);
    // Replaced since the look above, or standard input from a terminal or a device.
    if (!Readable(info) && !(standard_input && S_ISSOCK(info.st_mode))) Refuse("not a regular file");
    if (static_cast<uint64_t>(info.st_size) > std::numeric_limits<std::size_t>::max() / 4) Fail(EFBIG);
    size_ = static_cast<std::size_t>(info.st_size);
    if (S_ISREG(info.st_mode) && size_ > 0) return;
    if (streams == StreamReading::kInOrder && !S_ISREG(info.st_mode)) {
      stream_ = true;
      size_ = std::numeric_limits<std::size_t>::max() / 4;
      return;
    }
    ReadToEnd(65536);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

FileReader::~FileReader() { ::close(fd_); }

void FileReader::Fail(int error) const { Refuse(ErrnoText(error)); }

void FileReader::Refuse(const std::string& reason) const {
  throw EInOutError("Cannot read file", path_, reason);
}

FileContents FileReader::TakeWhole() {
  // The length is only a hint: the file may grow or shrink while it is read. One byte
  // more than the length lets the read that finds the end fit without growing. A
  // stream goes on from the bytes its reads have kept, which must reach back to its
  // start.
  if (stream_ && window_start_ > 0) Refuse("a pipe cannot be read again from an earlier byte");
  if (whole_ == nullptr) ReadToEnd(stream_ ? std::max<std::size_t>(65536, window_.size() * 2) : size_ + 1);
  stream_ = false;
  window_ = {};
  return {std::move(whole_), size_};
}

void FileReader::ReadToEnd(std::size_t capacity) {
  CheckMemoryFits(static_cast<int64_t>(capacity), "to read file " + path_);
  whole_ = AllocateLargeBlock(capacity, /*zeroed=*/false);
  if (whole_ == nullptr) Fail(ENOMEM);
  // The bytes a stream has already given (none but for a stream read in order).
  if (!window_.empty()) std::memcpy(whole_.get(), window_.data(), window_.size());
  size_ = window_.size();
  if (stream_ended_) return;
  for (;;) {
    if (size_ == capacity) {
      if (capacity > std::numeric_limits<std::size_t>::max() / 4) Fail(EFBIG);
      capacity *= 2;
      CheckMemoryFits(static_cast<int64_t>(capacity + size_), "to read file " + path_);
      LargeBlock larger = AllocateLargeBlock(capacity, /*zeroed=*/false);
      if (larger == nullptr) Fail(ENOMEM);
      std::memcpy(larger.get(), whole_.get(), size_);
      whole_ = std::move(larger);
    }
    const std::size_t got = ReadOnce(whole_.get() + size_, capacity - size_);
    if (got == 0) return;
    size_ += got;
  }
}

// One read of at most `length` bytes at the file's position; 0 at its end.
std::size_t FileReader::ReadOnce(uint8_t* into, std::size_t length) const {
  for (;;) {
    if (waits_) WaitForBytes();
    const ssize_t got = ::read(fd_, into, length);
    if (got >= 0) return static_cast<std::size_t>(got);
    // EAGAIN: a named pipe (opened without blocking) whose bytes another reader took.
    if (errno != EINTR && errno != EAGAIN) Fail(errno);
  }
}

// A pipe may keep a reader waiting for ever (a writer that never comes or never
// writes), where a stop signal's handler resumes the read: the wait is made in steps
// that look at the stop signals. A named pipe that never had a writer shows nothing to
// poll; one whose writers have gone shows its end.
void FileReader::WaitForBytes() const {
  pollfd ready{fd_, POLLIN, 0};
  for (;;) {
    ThrowIfStopped();
    const int count = ::poll(&ready, 1, kStopLookMilliseconds);
    if (count > 0) return;
    if (count < 0 && errno != EINTR) Fail(errno);
  }
}

void FileReader::ReadAt(std::size_t offset, std::span<uint8_t> into) const {
  if (whole_ != nullptr) {
    if (!into.empty()) std::memcpy(into.data(), whole_.get() + offset, into.size());
    return;
  }
  if (stream_) {
    if (ReadStreamUpTo(offset, into) < into.size()) Refuse("the file ended before its picture did");
    return;
  }
  while (!into.empty()) {
    const ssize_t got = ::pread(fd_, into.data(), into.size(), static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (got == 0) Refuse("the file became shorter while it was read");
    into = into.subspan(static_cast<std::size_t>(got));
    offset += static_cast<std::size_t>(got);
  }
}

std::size_t FileReader::ReadUpTo(std::size_t offset, std::span<uint8_t> into) const {
  if (stream_) return ReadStreamUpTo(offset, into);
  const std::size_t length = offset >= size_ ? 0 : std::min(into.size(), size_ - offset);
  ReadAt(offset, into.first(length));
  return length;
}

// The window of a stream moves on with the reads: the bytes before `offset` are
// dropped, those up to the end of `into` read, so that it holds no more than the
// largest read asked for and a step.
std::size_t FileReader::ReadStreamUpTo(std::size_t offset, std::span<uint8_t> into) const {
  if (offset < window_start_) Refuse("a pipe cannot be read again from an earlier byte");
  const std::size_t skip = std::min(offset - window_start_, window_.size());
  window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(skip));
  window_start_ += skip;
  std::vector<uint8_t> dropped;
  while (window_start_ < offset && !stream_ended_) {  // bytes skipped unread
    dropped.resize(std::min(kStreamStep, offset - window_start_));
    const std::size_t got = ReadOnce(dropped.data(), dropped.size());
    stream_ended_ = got == 0;
    window_start_ += got;
  }
  while (window_.size() < into.size() && !stream_ended_) {
    const std::size_t had = window_.size();
    window_.resize(std::max(into.size(), had + kStreamStep));
    const std::size_t got = ReadOnce(window_.data() + had, window_.size() - had);
    window_.resize(had + got);
    stream_ended_ = got == 0;
  }
  const std::size_t given = window_start_ < offset ? 0 : std::min(into.size(), window_.size());
  if (given > 0) std::memcpy(into.data(), window_.data(), given);
  return given;
}

}  // namespace mosaic
