// The rows of a device-independent bitmap: the pixel data of BMP files and of the
// bitmaps held in icons and metafiles. Each row is padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>

namespace mosaic {

// Bytes of one row of `width` pixels of `bits_per_pixel` bits, padding included.
// Computed in 64 bits, where a 32-bit width times a 16-bit depth fits.
constexpr uint64_t DibRowBytes(uint64_t width, uint64_t bits_per_pixel) {
  return (width * bits_per_pixel + 31) / 32 * 4;
}

}  // namespace mosaic
