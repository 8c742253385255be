// Reading a file a part at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/system/files.h"

namespace mosaic {

// A file opened for reading parts of it, for decoders that read a large file a chunk at
// a time instead of holding it whole. Size() is its length when it was opened. Raises
// EInOutError "Cannot read file X: reason" when it cannot be opened or read, also when
// it has become shorter than Size() since. A file that can only be read from start to
// end (a pipe) is read whole when opened.
class FileReader {
 public:
  explicit FileReader(std::string path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  std::size_t Size() const { return size_; }
  // Fills `into` with the bytes at `offset`; the range lies inside Size().
  void ReadAt(std::size_t offset, std::span<uint8_t> into) const;
  // Every byte up to the end of the file, as ReadWholeFileContents gives them; the
  // reader is spent after this.
  FileContents TakeWhole();

 private:
  [[noreturn]] void Fail(int error) const;
  void ReadToEnd(std::size_t capacity);

  std::string path_;
  int fd_ = -1;
  std::size_t size_ = 0;
  LargeBlock whole_;  // the bytes once read to the end, else null
};

}  // namespace mosaic
