// Whole files through the platform's file services: read back with the reader the
// picture loader uses, written with the replacing writer that saving a bitmap uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mosaic {

// Every byte of the file; EInOutError "Cannot read file X: reason" as the loader raises.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Writes `bytes` over `path` in one write through a FileReplacer, so readers see the
// old file or the complete new one; EFCreateError "Cannot create file X: reason" on
// any failure, with `path` untouched and no temporary file left.
void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace mosaic
