// Writing files that readers see whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mosaic {

// A file written piece by piece into a new temporary file in the folder of `path`,
// then renamed over `path`: readers see the old file or the complete new one, never a
// part. The temporary file is made at construction, Write adds bytes, Commit renames
// the complete file over `path`. Small pieces are gathered into one chunk of at most 1 MiB, sized by `expected_size`, so a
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
  // Writes `pieces` one after the other from `offset` of the file on, for a file
  // written out of order (a band of rows at its place); no Write is gathered then.
  void WriteAt(std::size_t offset, std::span<const std::span<const uint8_t>> pieces);
  // Writes what is gathered and closes the file until the next write, which opens it
  // again: many files can be on the way at once without holding a descriptor each.
  void Park();
  void Commit();

 private:
  [[noreturn]] void Fail(int error);
  void Flush();
  void Reopen();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  bool parked_ = false;  // closed by Park, not by a failure or the commit
  std::size_t position_ = 0;  // where the next Write goes
  std::size_t chunk_capacity_;
  std::vector<uint8_t> chunk_;
};

}  // namespace mosaic
