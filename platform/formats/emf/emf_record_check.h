// The contents of one enhanced-metafile record checked against its size: the fixed
// part of its type, and the counts and offsets it holds (points, polygons, regions,
// bitmaps, text, gradients), so that no reader of the record goes past its end.
// Raises EInvalidGraphic naming the record's type and position.
#pragma once

#include <cstdint>
#include <span>

namespace mosaic {

// `record` is the whole record, type and size included; `at` is its offset in the file.
void CheckEmfRecord(uint32_t type, std::span<const uint8_t> record, uint64_t at);

}  // namespace mosaic
