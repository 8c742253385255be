// The dotted lines the result window draws between the fragments of its composite,
// shared by the window's composite and mosaic-cut's preview so that both draw them by
// the same rule.
#pragma once

#include <cstdint>
#include <span>

#include "platform/graphics/canvas.h"

namespace mosaic {

// Draws a dotted line down the whole surface at each of `xs`, then one across it at
// each of `ys`: one pixel of the pen's colour and one of white, counted from each
// line's start (TPenStyle::psDot), the lines across drawn last so that they cover the
// lines down where they cross. Leaves the pen dotted.
void DrawGapLines(TCanvas& canvas, std::span<const int32_t> xs, std::span<const int32_t> ys);

}  // namespace mosaic
