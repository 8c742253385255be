#include "platform/graphics/pen_line.h"

#include <cstdlib>

namespace mosaic {

namespace {

// Products of two picture-space distances (each up to 2^32) need more than 64 bits.
__extension__ using Int128 = __int128;

}  // namespace

// Bresenham's line, in closed form so that it can start at the first visible step: at
// step i along the longer axis the shorter one has moved round(i * minor / major),
// halves rounded away from the start. Only the steps whose longer-axis coordinate lies
// inside the picture are walked, so a line of any length costs at most one picture side.
void DrawPenLine(TPoint from, TPoint to, const TPen& pen, int32_t width, int32_t height,
                 const std::function<PixelBuffer&()>& pixels_of) {
  const int32_t x = to.X, y = to.Y;
  const int64_t dx = int64_t{x} - from.X, dy = int64_t{y} - from.Y;
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const int64_t major = x_major ? std::abs(dx) : std::abs(dy);
  const int64_t minor = x_major ? std::abs(dy) : std::abs(dx);
  if (major == 0) return;
  const int64_t major_from = x_major ? from.X : from.Y, minor_from = x_major ? from.Y : from.X;
  const int64_t major_step = (x_major ? dx : dy) > 0 ? 1 : -1;
  const int64_t minor_step = (x_major ? dy : dx) > 0 ? 1 : -1;
  const int64_t major_limit = x_major ? width : height;
  const int64_t minor_limit = x_major ? height : width;

  // Steps i in [first, last) with major_from + major_step * i inside [0, major_limit).
  int64_t first = major_step > 0 ? -major_from : major_from - (major_limit - 1);
  int64_t last = (major_step > 0 ? major_limit - 1 - major_from : major_from) + 1;
  first = std::max<int64_t>(first, 0);
  last = std::min(last, major);
  if (first >= last) return;

  // minor offset at step i = (2 * i * minor + major) div (2 * major), tracked as a
  // quotient and remainder from the first visible step on.
  const Int128 start = Int128{2} * first * minor + major;
  int64_t offset = static_cast<int64_t>(start / (2 * major));
  int64_t remainder = static_cast<int64_t>(start % (2 * major));

  PixelBuffer& pixels = pixels_of();
  for (int64_t i = first; i < last; ++i) {
    const int64_t m = minor_from + minor_step * offset;
    if (m >= 0 && m < minor_limit) {
      const int64_t a = major_from + major_step * i;
      const TColor color = pen.Style == TPenStyle::psDot && i % 2 == 1 ? clWhite : pen.Color;
      const auto px = static_cast<int32_t>(x_major ? a : m), py = static_cast<int32_t>(x_major ? m : a);
      PutColor(pixels.Row(py) + std::size_t{3} * px, color);
    }
    remainder += 2 * minor;
    if (remainder >= 2 * major) {
      remainder -= 2 * major;
      ++offset;
    }
  }
}

}  // namespace mosaic
