// The drawing surface. Pixels are written straight into the owner's PixelBuffer,
// three bytes blue, green, red (see pixel_buffer.h). Each operation clips its
// rectangles to both pictures first, in 64 bits so that no coordinate can overflow,
// and only then asks for writable pixels, so a clipped-away operation never unshares.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/system/usable_cores.h"
#include "platform/system/worker_threads.h"

namespace mosaic {

namespace {

// Products of two picture-space distances (each up to 2^32) need more than 64 bits.
__extension__ using Int128 = __int128;

// The half-open range [first, last) of `a` to `b` that lies inside [0, limit).
struct Span {
  int64_t first;
  int64_t last;
  bool Empty() const { return first >= last; }
};

Span Clip(int64_t a, int64_t b, int64_t limit) {
  return {std::max<int64_t>(a, 0), std::min<int64_t>(b, limit)};
}

// For each destination coordinate of `dest`, the source coordinate that nearest-neighbour
// scaling samples (the source pixel under the destination pixel's centre), or -1 when
// that lies outside the source picture.
std::vector<int32_t> ScaleMap(Span dest, int64_t dest_start, int64_t dest_size, int64_t source_start,
                              int64_t source_size, int64_t source_limit) {
  std::vector<int32_t> map;
  map.reserve(static_cast<std::size_t>(dest.last - dest.first));
  for (int64_t d = dest.first; d < dest.last; ++d) {
    const auto s = source_start + static_cast<int64_t>((Int128{2} * (d - dest_start) + 1) * source_size /
                                                        (Int128{2} * dest_size));
    map.push_back(s >= 0 && s < source_limit ? static_cast<int32_t>(s) : -1);
  }
  return map;
}

}  // namespace

TRect TCanvas::ClipRect() const { return {0, 0, owner_.Width(), owner_.Height()}; }

void TCanvas::FillRect(const TRect& rect) {
  const Span xs = Clip(rect.Left, rect.Right, owner_.Width());
  const Span ys = Clip(rect.Top, rect.Bottom, owner_.Height());
  if (xs.Empty() || ys.Empty()) return;
  // Filling the whole picture keeps none of its pixels: a shared picture then takes new
  // pixels rather than a copy that would be overwritten at once (the cutting clears its
  // tile buffer, just shared with a fragment, before every tile).
  const bool whole = xs.first == 0 && ys.first == 0 && xs.last == owner_.Width() && ys.last == owner_.Height();
  PixelBuffer& pixels = whole ? owner_.PixelsToOverwrite() : owner_.MutablePixels();
  const auto y0 = static_cast<int32_t>(ys.first);
  uint8_t* first_row = pixels.Row(y0) + xs.first * 3;
  for (int64_t x = xs.first; x < xs.last; ++x) PutColor(first_row + (x - xs.first) * 3, Brush.Color);
  const auto bytes = static_cast<std::size_t>(xs.last - xs.first) * 3;
  for (auto y = y0 + 1; y < ys.last; ++y) std::memcpy(pixels.Row(y) + xs.first * 3, first_row, bytes);
}

void TCanvas::CopyRect(const TRect& dest_rect, const TCanvas& source, const TRect& source_rect) {
  // Sizes in 64 bits: TRect::Width() overflows for rectangles wider than 2^31.
  const int64_t dw = int64_t{dest_rect.Right} - dest_rect.Left, dh = int64_t{dest_rect.Bottom} - dest_rect.Top;
  const int64_t sw = int64_t{source_rect.Right} - source_rect.Left;
  const int64_t sh = int64_t{source_rect.Bottom} - source_rect.Top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  // Held for the whole copy: when source and destination are one bitmap, this share
  // makes MutablePixels below copy the destination, so the source reads stay intact.
  const std::shared_ptr<const PixelBuffer> src = source.owner_.Image();

  if (dw == sw && dh == sh) {
    // Destination pixel (x, y) takes source pixel (x + ox, y + oy); clip both at once.
    const int64_t ox = int64_t{source_rect.Left} - dest_rect.Left;
    const int64_t oy = int64_t{source_rect.Top} - dest_rect.Top;
    const Span xs = Clip(std::max<int64_t>(dest_rect.Left, -ox),
                         std::min<int64_t>(dest_rect.Right, src->width - ox), owner_.Width());
    const Span ys = Clip(std::max<int64_t>(dest_rect.Top, -oy),
                         std::min<int64_t>(dest_rect.Bottom, src->height - oy), owner_.Height());
    if (xs.Empty() || ys.Empty()) return;
    PixelBuffer& dst = owner_.MutablePixels();
    const auto bytes = static_cast<std::size_t>(xs.last - xs.first) * 3;
    for (int64_t y = ys.first; y < ys.last; ++y) {
      std::memcpy(dst.Row(static_cast<int32_t>(y)) + xs.first * 3,
                  src->Row(static_cast<int32_t>(y + oy)) + (xs.first + ox) * 3, bytes);
    }
    return;
  }

  const Span xs = Clip(dest_rect.Left, dest_rect.Right, owner_.Width());
  const Span ys = Clip(dest_rect.Top, dest_rect.Bottom, owner_.Height());
  if (xs.Empty() || ys.Empty()) return;
  const auto x_map = ScaleMap(xs, dest_rect.Left, dw, source_rect.Left, sw, src->width);
  const auto y_map = ScaleMap(ys, dest_rect.Top, dh, source_rect.Top, sh, src->height);
  PixelBuffer& dst = owner_.MutablePixels();
  for (std::size_t j = 0; j < y_map.size(); ++j) {
    if (y_map[j] < 0) continue;
    uint8_t* out = dst.Row(static_cast<int32_t>(ys.first + static_cast<int64_t>(j))) + xs.first * 3;
    const uint8_t* in = src->Row(y_map[j]);
    for (std::size_t i = 0; i < x_map.size(); ++i) {
      if (x_map[i] >= 0) std::memcpy(out + i * 3, in + std::size_t{3} * x_map[i], 3);
    }
  }
}

namespace {

// Drawing more rows than this per thread costs less than starting the thread.
constexpr int64_t kMinRowsPerThread = 64;
// Copying rows scales to about four threads; beyond that the memory is the limit.
constexpr int kMostDrawingThreads = 4;

// One graphic's pixels with its top left corner at (x, y), already clipped to the
// columns `xs` and the rows `ys` of the destination.
struct Piece {
  std::shared_ptr<const PixelBuffer> src;
  int32_t x;
  int32_t y;
  Span xs;
  Span ys;
};

// The piece's part in the destination's rows [first, last).
void DrawRows(PixelBuffer& dst, const Piece& piece, int64_t first, int64_t last) {
  const PixelBuffer& src = *piece.src;
  const bool blend = src.alpha.size() == static_cast<std::size_t>(src.width) * src.height;
  const auto count = static_cast<std::size_t>(piece.xs.last - piece.xs.first);
  const auto sx = static_cast<std::size_t>(piece.xs.first - piece.x);
  for (int64_t row = std::max(first, piece.ys.first); row < std::min(last, piece.ys.last); ++row) {
    uint8_t* out = dst.Row(static_cast<int32_t>(row)) + piece.xs.first * 3;
    const auto sy = static_cast<int32_t>(row - piece.y);
    const uint8_t* in = src.Row(sy) + sx * 3;
    if (!blend) {
      std::memcpy(out, in, count * 3);
      continue;
    }
    const uint8_t* a = src.alpha.data() + static_cast<std::size_t>(sy) * src.width + sx;
    for (std::size_t i = 0; i < count * 3; ++i) {
      const unsigned weight = a[i / 3];
      out[i] = static_cast<uint8_t>((in[i] * weight + out[i] * (255 - weight) + 127) / 255);
    }
  }
}

// The graphic's pixels where they meet a picture of `width` x `height`; no rows or
// columns when they do not. A metafile is measured by its frame and drawn for the part
// that lands there alone (TGraphic::DrawnInParts), so the piece then starts at that
// part; every other kind hands over the pixels it holds.
Piece Clipped(int32_t x, int32_t y, const TGraphic& graphic, int32_t width, int32_t height) {
  const bool in_parts = graphic.DrawnInParts();
  std::shared_ptr<const PixelBuffer> src = in_parts ? nullptr : graphic.Image();
  const Span xs = Clip(x, int64_t{x} + (src ? src->width : graphic.Width()), width);
  const Span ys = Clip(y, int64_t{y} + (src ? src->height : graphic.Height()), height);
  if (!in_parts || xs.Empty() || ys.Empty()) return Piece{std::move(src), x, y, xs, ys};
  const auto left = static_cast<int32_t>(xs.first - x), top = static_cast<int32_t>(ys.first - y);
  src = graphic.ImagePart({left, top, static_cast<int32_t>(xs.last - x), static_cast<int32_t>(ys.last - y)});
  return Piece{std::move(src), static_cast<int32_t>(xs.first), static_cast<int32_t>(ys.first), xs, ys};
}

}  // namespace

void TCanvas::Draw(int32_t x, int32_t y, const TGraphic& graphic) {
  // The source is held before the destination is made writable: drawing a bitmap on
  // itself then copies the destination and reads the original.
  const Piece piece = Clipped(x, y, graphic, owner_.Width(), owner_.Height());
  if (piece.xs.Empty() || piece.ys.Empty()) return;
  DrawRows(owner_.MutablePixels(), piece, piece.ys.first, piece.ys.last);
}

void TCanvas::DrawEach(std::span<const Placement> placements) {
  // The picture drawn on itself shows what the draws before put there: one at a time.
  const auto* self = static_cast<const TGraphic*>(&owner_);
  if (std::any_of(placements.begin(), placements.end(), [self](const Placement& p) { return p.graphic == self; })) {
    for (const Placement& placement : placements) Draw(placement.x, placement.y, *placement.graphic);
    return;
  }
  std::vector<Piece> pieces;
  for (const Placement& placement : placements) {
    Piece piece = Clipped(placement.x, placement.y, *placement.graphic, owner_.Width(), owner_.Height());
    if (!piece.xs.Empty() && !piece.ys.Empty()) pieces.push_back(std::move(piece));
  }
  if (pieces.empty()) return;
  PixelBuffer& dst = owner_.MutablePixels();
  const int64_t rows = owner_.Height();
  const auto draw_band = [&dst, &pieces](int64_t first, int64_t last) {
    for (const Piece& piece : pieces) DrawRows(dst, piece, first, last);
  };
  const int64_t threads = std::min<int64_t>({UsableCores(), kMostDrawingThreads, rows / kMinRowsPerThread});
  if (threads < 2) {
    draw_band(0, rows);
    return;
  }
  const int64_t share = (rows + threads - 1) / threads;
  WorkerThreads helpers;
  for (int64_t first = share; first < rows; first += share) {
    const int64_t last = std::min(first + share, rows);
    helpers.Start([&draw_band, first, last] { draw_band(first, last); });
  }
  draw_band(0, share);
}

void TCanvas::MoveTo(int32_t x, int32_t y) { pen_pos_ = {x, y}; }

void TCanvas::LineTo(int32_t x, int32_t y) {
  const TPoint from = pen_pos_;
  pen_pos_ = {x, y};
  DrawPenLine(from, pen_pos_, Pen, owner_.Width(), owner_.Height(), [this]() -> PixelBuffer& {
    return owner_.MutablePixels();
  });
}

TColor TCanvas::Pixel(int32_t x, int32_t y) const {
  const std::shared_ptr<const PixelBuffer> pixels = owner_.Image();
  if (x < 0 || y < 0 || x >= pixels->width || y >= pixels->height) return clBlack;
  const uint8_t* p = pixels->Row(y) + std::size_t{3} * x;
  return RGB(p[2], p[1], p[0]);
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
  if (x < 0 || y < 0 || x >= owner_.Width() || y >= owner_.Height()) return;
  PutColor(owner_.MutablePixels().Row(y) + std::size_t{3} * x, color);
}

}  // namespace mosaic
