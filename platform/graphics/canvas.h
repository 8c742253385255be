// TCanvas: the drawing surface of a bitmap, with its pen, brush and copy mode.
#pragma once

#include <cstdint>
#include <span>

#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/pen_line.h"

namespace mosaic {

class TBitmap;
class TGraphic;

enum class TCopyMode { cmSrcCopy };

struct TBrush {
  TColor Color = clWhite;
};

// The drawing surface of one bitmap. Every operation clips to the bitmap: nothing is
// ever read or written outside either picture.
class TCanvas {
 public:
  explicit TCanvas(TBitmap& owner) : owner_(owner) {}

  TPen Pen;
  TBrush Brush;
  TCopyMode CopyMode = TCopyMode::cmSrcCopy;

  // The whole picture: (0, 0, Width, Height).
  TRect ClipRect() const;

  // Fills the rectangle with the brush colour.
  void FillRect(const TRect& rect);

  // Copies `source_rect` of `source` into `dest_rect` of this surface. Rectangles of
  // equal size give an exact pixel copy, one memcpy per row; other sizes are scaled by
  // nearest neighbour.
  void CopyRect(const TRect& dest_rect, const TCanvas& source, const TRect& source_rect);

  // Draws a graphic unscaled with its top left corner at (x, y); transparent pixels
  // of icons and metafiles are blended over what is there. A metafile is played for
  // the part that lands on this surface only.
  void Draw(int32_t x, int32_t y, const TGraphic& graphic);

  // Draws every graphic as Draw does, in order, with the same result as one Draw after
  // the other. The destination's rows are shared out among a few threads, each drawing
  // every graphic's part in its own rows, so that no pixel is written by two; the
  // graphics are only read.
  struct Placement {
    int32_t x;
    int32_t y;
    const TGraphic* graphic;
  };
  void DrawEach(std::span<const Placement> placements);

  // Lines with the pen. LineTo draws from the pen position up to, not including, the
  // end point, and moves the pen there (DrawPenLine, pen_line.h). The dotted style
  // alternates one pixel of pen colour and one pixel of background (white), counted
  // from the line's start.
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  TPoint PenPos() const { return pen_pos_; }

  // One pixel; reading outside the picture gives clBlack, writing there does nothing.
  TColor Pixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, TColor color);

 private:
  TBitmap& owner_;
  TPoint pen_pos_;
};

}  // namespace mosaic
