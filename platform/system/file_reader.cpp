#include "platform/system/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/base/errors.h"
#include "platform/memory/available_memory.h"
#include "platform/system/errno_text.h"

namespace mosaic {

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
  throw EInOutError("Cannot read file", path_, ErrnoText(error));
}

FileContents FileReader::TakeWhole() {
  // The length is only a hint: the file may grow or shrink while it is read. One byte
  // more than the length lets the read that finds the end fit without growing.
  if (whole_ == nullptr) ReadToEnd(size_ + 1);
  return {std::move(whole_), size_};
}

void FileReader::ReadToEnd(std::size_t capacity) {
  CheckMemoryFits(static_cast<int64_t>(capacity), "to read file " + path_);
  whole_ = AllocateLargeBlock(capacity, /*zeroed=*/false);
  if (whole_ == nullptr) Fail(ENOMEM);
  size_ = 0;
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
      throw EInOutError("Cannot read file", path_, "the file became shorter while it was read");
    }
    into = into.subspan(static_cast<std::size_t>(got));
    offset += static_cast<std::size_t>(got);
  }
}

}  // namespace mosaic
