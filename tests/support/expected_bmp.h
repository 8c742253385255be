// The oracle of the BMP files the system writes: the 24-bit file a picture must become,
// built here from the file format alone, field by field, without the product's writer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/graphics/color.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

// The file of a width x height picture whose pixel (x, y) is colour(x, y): a 14-byte
// file header ("BM", file size, two reserved words of 0, pixel offset 54), a 40-byte
// information header (width, positive height, 1 plane, 24 bits, no compression, data
// size, resolutions and colour counts of 0), then the rows bottom-up in blue, green,
// red order, each padded with zeros to a multiple of 4 bytes.
std::vector<uint8_t> ExpectedBmp(int32_t width, int32_t height,
                                 const std::function<TColor(int32_t x, int32_t y)>& colour);

// The file of the width x height tile of `picture` whose top left is (left, top).
std::vector<uint8_t> ExpectedBmp(const PixelBuffer& picture, int32_t left, int32_t top, int32_t width,
                                 int32_t height);

}  // namespace mosaic
