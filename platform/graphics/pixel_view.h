// A read-only window on a rectangle of pixels, rows top-down, `stride` bytes from one
// row to the next (at least width * bytes a pixel; more when the rectangle lies inside
// a wider picture, such as one tile of a row of tiles). Its pixels are in `layout`:
// PixelBuffer's (3 bytes a pixel, blue, green, red) unless the view names another.
// Writers of picture files take a view, so a tile is written straight from the buffer
// it was decoded into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/pixel_buffer.h"
#include "platform/graphics/pixel_layout.h"

namespace mosaic {

struct PixelView {
  const uint8_t* top_left = nullptr;
  std::size_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  // The pixels' layout; null for kBgr8. Outlives the view.
  const PixelLayout* layout = nullptr;
  // The picture's colour profile (ICC), which writers of kinds that carry one copy into
  // each file; null or empty for none. Outlives the view.
  const std::vector<uint8_t>* colour_profile = nullptr;

  const PixelLayout& Layout() const { return layout != nullptr ? *layout : kBgr8; }
  const uint8_t* Row(int32_t y) const { return top_left + stride * static_cast<std::size_t>(y); }
  std::size_t PixelBytes() const { return Layout().BytesPerPixel(); }
  std::size_t RowBytes() const { return static_cast<std::size_t>(width) * PixelBytes(); }

  // The whole of `pixels`.
  static PixelView Of(const PixelBuffer& pixels) {
    return {pixels.data.get(), pixels.Stride(), pixels.width, pixels.height};
  }

  // The rectangle of `width` x `height` pixels whose top left pixel is (x, y); the
  // caller keeps it inside this view.
  PixelView Part(int32_t x, int32_t y, int32_t part_width, int32_t part_height) const {
    return {Row(y) + static_cast<std::size_t>(x) * PixelBytes(), stride, part_width, part_height, layout,
            colour_profile};
  }
};

}  // namespace mosaic
