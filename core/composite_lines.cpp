#include "core/composite_lines.h"

namespace mosaic {

void DrawGapLines(TCanvas& canvas, std::span<const int32_t> xs, std::span<const int32_t> ys) {
  const TRect whole = canvas.ClipRect();
  canvas.Pen.Style = TPenStyle::psDot;
  for (const int32_t x : xs) {
    canvas.MoveTo(x, 0);
    canvas.LineTo(x, whole.Bottom);
  }
  for (const int32_t y : ys) {
    canvas.MoveTo(0, y);
    canvas.LineTo(whole.Right, y);
  }
}

}  // namespace mosaic
