// A JPEG file's EXIF block, as cameras and editors store it: the payload of its first
// APP1 segment that starts with "Exif\0\0", among the markers before the first scan.
// Found by walking the markers' lengths over the file's bytes (or its header's: the
// bytes before the coded data are enough), every length checked against the bytes, so
// reading it costs the decode nothing and a damaged file gives no block.
#pragma once

#include <cstdint>
#include <span>

namespace mosaic {

// The block (from its "Exif\0\0" on, to the segment's end); empty when the file has
// none or its markers are damaged before it.
std::span<const uint8_t> JpegExifBlock(std::span<const uint8_t> file);
std::span<uint8_t> JpegExifBlock(std::span<uint8_t> file);

// The picture's orientation by its EXIF block (exif_orientation.h); 1 without one.
int JpegOrientation(std::span<const uint8_t> file);

}  // namespace mosaic
