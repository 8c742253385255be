// Reading a file a part at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/system/files.h"

namespace mosaic {

// What a file that can only be read from start to end (a named pipe, standard input)
// becomes.
enum class StreamReading {
  kWhole,    // read whole when opened, for readers that take any offset (the windows)
  kInOrder,  // read as asked, in order, never held whole (ReadUpTo)
};

// A file opened for reading parts of it, for decoders that read a large file a chunk at
// a time instead of holding it whole. Size() is its length when it was opened. Raises
// EInOutError "Cannot read file X: reason" when it cannot be opened or read, also when
// it has become shorter than Size() since. A device or a socket is refused before any
// read ("Cannot read file X: not a regular file"), since reading one may never end. A
// file whose length shows as 0 (in /proc) is read whole when opened, and so is a pipe,
// unless `streams` says kInOrder. A wait for a pipe's bytes (or for its writer) ends
// with EStopped once a stop signal has been recorded (platform/system/stop_signals).
class FileReader {
 public:
  // The name that stands for standard input when `streams` is kInOrder.
  static constexpr const char* kStandardInput = "-";

  explicit FileReader(std::string path, StreamReading streams = StreamReading::kWhole);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  const std::string& Path() const { return path_; }
  // True for a stream read in order: its length is unknown (Size() is the largest
  // one), each ReadUpTo starts at or after the start of the one before, and only one
  // thread reads it.
  bool InOrderOnly() const { return stream_; }
  std::size_t Size() const { return size_; }
  // Fills `into` with the bytes at `offset`; the range lies inside Size().
  void ReadAt(std::size_t offset, std::span<uint8_t> into) const;
  // Fills as much of `into` as the file holds from `offset` on; the count, less than
  // into.size() only at the file's end.
  std::size_t ReadUpTo(std::size_t offset, std::span<uint8_t> into) const;
  // Every byte up to the end of the file, as ReadWholeFileContents gives them; the
  // reader is spent after this.
  FileContents TakeWhole();

 private:
  [[noreturn]] void Fail(int error) const;
  [[noreturn]] void Refuse(const std::string& reason) const;
  void ReadToEnd(std::size_t capacity);
  std::size_t ReadStreamUpTo(std::size_t offset, std::span<uint8_t> into) const;
  std::size_t ReadOnce(uint8_t* into, std::size_t length) const;
  void WaitForBytes() const;

  std::string path_;
  int fd_ = -1;
  std::size_t size_ = 0;
  LargeBlock whole_;  // the bytes once read to the end, else null
  bool stream_ = false;
  // Not a regular file: reads wait for bytes first, looking at the stop signals.
  bool waits_ = false;
  // A stream's bytes from window_start_ on, kept from the last read.
  mutable std::vector<uint8_t> window_;
  mutable std::size_t window_start_ = 0;
  mutable bool stream_ended_ = false;
};

}  // namespace mosaic
