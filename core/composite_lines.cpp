/*
 * Draws the composite's dotted gap lines straight into a pixel buffer, through the pen line
 * routine.
 */
#include "core/composite_lines.h"

#include "platform/graphics/pen_line.h"

namespace mosaic {

void DrawGapLines(PixelBuffer& pixels, std::span<const int32_t> xs, std::span<const int32_t> ys) {
  const TPen dotted{TPenStyle::psDot, clBlack};
  const auto writable = [&pixels]() -> PixelBuffer& { return pixels; };
  // Each line's end point is one past the last row or column.
  for (const int32_t x : xs) DrawPenLine({x, 0}, {x, pixels.height}, dotted, pixels.width, pixels.height, writable);
  for (const int32_t y : ys) DrawPenLine({0, y}, {pixels.width, y}, dotted, pixels.width, pixels.height, writable);
}

}  // namespace mosaic
