// File and clock services: paths, folders, temporary files, whole-file reads and
// writes that never leave a half-written file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pixel_buffer.h"

// The path up to and including its last "/"; empty when there is none.
std::string ExtractFilePath(const std::string& path);

bool DirectoryExists(const std::string& path);

// Creates one folder (its parent must exist). Raises EInOutError
// "Cannot create folder /x/Moz/: Permission denied" naming the folder and the reason.
void CreateDir(const std::string& path);

// Deletes a file; true when it was there and is gone.
bool DeleteFile(const std::string& path);

// Reads a whole file. Raises EInOutError "Cannot read file X: reason".
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// The same into a LargeBlock (pixel_buffer.h): a large file lands in huge pages, and its
// memory is not zeroed before the read fills it.
struct FileContents {
  LargeBlock block;
  std::size_t size = 0;
  std::span<const uint8_t> Bytes() const { return {block.get(), size}; }
};
FileContents ReadWholeFileContents(const std::string& path);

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

// Writes `bytes` to a new temporary file in the folder of `path`, then renames it over
// `path`: readers see the old file or the complete new one, never a part. On any
// failure the temporary file is removed, `path` is untouched, and EFCreateError
// "Cannot create file X: reason" is raised.
void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes);

// The same for a file written piece by piece: the temporary file is made at
// construction, Write adds bytes, Commit renames the complete file over `path`. Small
// pieces are gathered into one chunk of at most 1 MiB, sized by `expected_size`, so a
// file of many small pieces costs few system calls and no copy of the whole file;
// larger pieces are written straight. Any failure raises EFCreateError
// "Cannot create file X: reason" and removes the temporary file, as does destroying the
// writer without a Commit; `path` is then untouched.
class FileReplacer {
 public:
  FileReplacer(std::string path, std::size_t expected_size);
  ~FileReplacer();
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  void Write(std::span<const uint8_t> bytes);
  void Commit();

 private:
  [[noreturn]] void Fail(int error);
  void Flush();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  std::size_t chunk_capacity_;
  std::vector<uint8_t> chunk_;
};

// Creates a new, empty file with a unique name and the extension ".bmp" in the system's
// folder for temporary files ($TMPDIR, else /tmp) and returns its path. No existing file
// is ever replaced. Raises EFCreateError when no such file can be made.
std::string CreateTemporaryBmpFile();

// Milliseconds since an arbitrary start, as an unsigned 32-bit count that wraps.
uint32_t GetTickCount();
