// A picture of a cut before it is made: the result window's composite of the whole
// picture (its fragments one pixel apart, dotted lines between them: composite_lines.h),
// scaled down to fit a size, with what a grid leaves out or shares marked. Made from a
// row source a band of rows at a time, each band scaled down as it arrives, so a large
// picture is never held whole: the memory is the preview's pixels and one band.
//
// Along each side, the picture is split at every edge of a cell (a tile without its
// overlap) that lies inside it, and a one-pixel gap with a dotted line goes at each
// split, at the preview's scale, so the gaps stay visible however large the picture:
// a plain grid's gaps are the window's, a margin is set apart from the tiles by a line,
// spacing between tiles has a line on either side. Each preview pixel is the mean of
// the picture's pixels it stands for; one that belongs to no tile (a margin, spacing, a
// dropped remainder) is shown pale, half-way to white, and one that belongs to two or
// more tiles (their overlap) half-way to red. A picture that fits unscaled is not
// scaled: the preview of a plain grid is then the window's composite, pixel for pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/grid_layout.h"
#include "core/streamed_cutting.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

// One side of a preview: the picture's pixels from `picture_from[u]` up to
// `picture_from[u + 1]` become the preview's pixel `u` plus the number of gaps before
// it; the gaps lie at `gaps`, in preview pixels.
struct PreviewSide {
  std::vector<int32_t> picture_from;  // one more than the scaled side's pixels
  std::vector<int32_t> preview_at;    // each scaled pixel's place in the preview
  std::vector<int32_t> gaps;
  std::vector<int32_t> tiles;  // how many tiles each scaled pixel belongs to on this side
  int32_t Size() const { return static_cast<int32_t>(preview_at.size() + gaps.size()); }
};

// The preview's two sides for `layout`, whose longer side (gaps included) is at most
// `longest` pixels; unscaled when the picture fits. Raises EConvertError when `longest`
// cannot give every piece of a side a pixel of its own, naming the size that would.
struct PreviewGeometry {
  PreviewSide across;  // left to right
  PreviewSide down;    // top to bottom
};
PreviewGeometry PlanPreview(const GridLayout& layout, int32_t longest);

// The smallest longer side a preview of `layout` can have: a pixel for every piece of
// a side and one for every gap.
int32_t SmallestPreview(const GridLayout& layout);

// Draws the preview of `layout` (the size of `source`) from `source`'s rows, read
// top-down in bands, in any layout (shown as blue, green, red: 16-bit samples rounded,
// transparency laid on white); `checkpoint` is called before each band and may raise to stop.
// Before the first read, the memory of the preview and its band is checked against
// what the system has (EOutOfResources). Raises the source's errors.
std::shared_ptr<PixelBuffer> DrawCutPreview(RowSource& source, const GridLayout& layout, int32_t longest,
                                            const std::function<void()>& checkpoint);

// Writes the preview as a PNG file at `path`, whole or not at all: EFCreateError.
void WriteCutPreview(const PixelBuffer& preview, const std::string& path);

}  // namespace mosaic
