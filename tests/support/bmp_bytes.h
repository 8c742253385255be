// The BMP file the system writes for a picture, joined into bytes in memory, so that a
// test, a fuzzer or a benchmark can compare or time what saving a bitmap writes.
// Header-only: the benchmarks and fuzzers use it without the test libraries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/formats/bmp/bmp_writer.h"
#include "platform/graphics/pixel_buffer.h"
#include "platform/graphics/pixel_view.h"

namespace mosaic {

inline std::vector<uint8_t> EncodeBmp24(const PixelBuffer& pixels) {
  std::vector<uint8_t> out;
  const PixelView view = PixelView::Of(pixels);
  out.reserve(Bmp24FileSize(view));
  EmitBmp24(view, [&out](std::span<const uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); });
  return out;
}

}  // namespace mosaic
