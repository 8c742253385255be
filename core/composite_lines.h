// The dotted lines the result window draws between the fragments of its composite,
// shared by the window's composite and mosaic-cut's preview so that both draw them by
// the same rule. On pixels alone, so that mosaic-cut needs no drawing surface.
#pragma once

#include <cstdint>
#include <span>

#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

// Draws a black dotted line down the whole picture at each of `xs`, then one across
// it at each of `ys`: one pixel black and one white, counted from each line's start
// (TPenStyle::psDot, pen_line.h), the lines across drawn last so that they cover the
// lines down where they cross.
void DrawGapLines(PixelBuffer& pixels, std::span<const int32_t> xs, std::span<const int32_t> ys);

}  // namespace mosaic
