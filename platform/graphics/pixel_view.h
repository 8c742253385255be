// A read-only window on a rectangle of pixels in the layout of PixelBuffer: 3 bytes per
// pixel in blue, green, red order, rows top-down, `stride` bytes from one row to the
// next (at least width * 3; more when the rectangle lies inside a wider picture, such as
// one tile of a row of tiles). Writers of picture files take a view, so a tile is
// written straight from the buffer it was decoded into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

struct PixelView {
  const uint8_t* top_left = nullptr;
  std::size_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;

  const uint8_t* Row(int32_t y) const { return top_left + stride * static_cast<std::size_t>(y); }
  std::size_t RowBytes() const { return static_cast<std::size_t>(width) * 3; }

  // The whole of `pixels`.
  static PixelView Of(const PixelBuffer& pixels) {
    return {pixels.data.get(), pixels.Stride(), pixels.width, pixels.height};
  }

  // The rectangle of `width` x `height` pixels whose top left pixel is (x, y); the
  // caller keeps it inside this view.
  PixelView Part(int32_t x, int32_t y, int32_t part_width, int32_t part_height) const {
    return {Row(y) + static_cast<std::size_t>(x) * 3, stride, part_width, part_height};
  }
};

}  // namespace mosaic
