// Straight lines drawn with a pen, solid or dotted, into a picture's pixels: the
// lines of TCanvas::LineTo, and of anything that draws the same lines on pixels alone
// (mosaic-cut's preview of a cut, which has no drawing surface).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

enum class TPenStyle { psSolid, psDot };

struct TPen {
  TPenStyle Style = TPenStyle::psSolid;
  TColor Color = clBlack;
};

// Draws from `from` up to, not including, `to` into a picture of `width` x `height`,
// clipped to it. The dotted style alternates one pixel of pen colour and one pixel of
// white, counted from the line's start. `pixels` is asked for the picture's writable
// pixels only when the line touches the picture, so a line clipped away unshares none.
void DrawPenLine(TPoint from, TPoint to, const TPen& pen, int32_t width, int32_t height,
                 const std::function<PixelBuffer&()>& pixels);

}  // namespace mosaic
