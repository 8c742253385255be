// File and clock services: paths, folders, temporary files, whole-file reads and
// writes that never leave a half-written file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// Writes `bytes` to a new temporary file in the folder of `path`, then renames it over
// `path`: readers see the old file or the complete new one, never a part. On any
// failure the temporary file is removed, `path` is untouched, and EFCreateError
// "Cannot create file X: reason" is raised.
void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes);

// Creates a new, empty file with a unique name and the extension ".bmp" in the system's
// folder for temporary files ($TMPDIR, else /tmp) and returns its path. No existing file
// is ever replaced. Raises EFCreateError when no such file can be made.
std::string CreateTemporaryBmpFile();

// Milliseconds since an arbitrary start, as an unsigned 32-bit count that wraps.
uint32_t GetTickCount();
