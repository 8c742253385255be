/*
 * Wraps the platform's file reader and replacing writer in single calls.
 */
#include "support/whole_files.h"

#include "platform/system/file_replacer.h"
#include "platform/system/files.h"

namespace mosaic {

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  const FileContents contents = ReadWholeFileContents(path);
  const std::span<const uint8_t> bytes = contents.Bytes();
  // A span owns no bytes, so they are copied before `contents` is destroyed.
  return {bytes.begin(), bytes.end()};
}

void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  FileReplacer file(path, 0);  // no chunk: the bytes go in one write
  file.Write(bytes);
  file.Commit();
}

}  // namespace mosaic
