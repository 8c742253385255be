// Paths, folders, file deletion and whole-file reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/base/errors.h"
#include "platform/memory/large_block.h"

namespace mosaic {

// The path up to and including its last "/"; empty when there is none.
std::string ExtractFilePath(const std::string& path);

bool DirectoryExists(const std::string& path);

// Creates one folder (its parent must exist). Raises EInOutError
// "Cannot create folder /x/Moz/: Permission denied" naming the folder and the reason.
void CreateDir(const std::string& path);

// Creates the folder `path` and every missing folder above it (an existing folder is
// fine); raises CreateDir's error for the first level that cannot be made.
void ForceDirectories(const std::string& path);

// The same, reporting instead of raising: 0 when the folder was made, else the errno.
int TryCreateDir(const std::string& path);

// The message CreateDir raises for `path` and the errno `error`.
EInOutError CreateDirError(const std::string& path, int error);

// 0 when this process may create files in the existing folder `path`, else the errno
// (EACCES, EROFS, ...).
int FolderWriteError(const std::string& path);

// Deletes a file; true when it was there and is gone.
bool DeleteFile(const std::string& path);

// Reads a whole file into a LargeBlock (large_block.h): a large file lands in huge
// pages, and its memory is not zeroed before the read fills it. Raises EInOutError
// "Cannot read file X: reason".
struct FileContents {
  LargeBlock block;
  std::size_t size = 0;
  std::span<const uint8_t> Bytes() const { return {block.get(), size}; }
};
FileContents ReadWholeFileContents(const std::string& path);

}  // namespace mosaic
