/*
 * Turns a requested grid into pixel spans, working out width and height separately by the same
 * arithmetic. LayOutGrid gets the cells of each side from LayOutSide, gives up at the first side
 * that yields none, and only then widens the cells by the overlap, so the grid's own edges stay
 * available beside the widened spans. NeededSides turns the same formulas round to find sides that
 * would fit, while PlainLayout skips the checks and options.
 */
#include "core/grid_layout.h"

#include <algorithm>
#include <limits>

#include "core/tile_size.h"

namespace mosaic {

bool GridLayout::Plain() const {
  const auto plain_side = [](const std::vector<GridSpan>& spans, const std::vector<GridSpan>& cells, int32_t side) {
    // Spans that differ from their cells show an overlap. The empty test must come first, since
    // front() and back() need an element.
    if (spans.empty() || spans != cells) return false;
    const int32_t size = spans.front().size;
    for (std::size_t k = 0; k < spans.size(); ++k) {
      // Starts at exact multiples of the size rule out a margin or spacing; the end test after the
      // loop rules out dropped pixels.
      if (spans[k].start != static_cast<int32_t>(k) * size || spans[k].size != size) return false;
    }
    return spans.back().End() == side;
  };
  return plain_side(columns, cell_columns, width) && plain_side(rows, cell_rows, height);
}

namespace {

// Cells of `size` pixels from `first`, `pitch` apart (a cell and the spacing after it).
std::vector<GridSpan> EvenCells(int64_t count, int64_t first, int64_t pitch, int64_t size) {
  std::vector<GridSpan> cells;
  cells.reserve(static_cast<std::size_t>(count));
  for (int64_t k = 0; k < count; ++k) {
    cells.push_back({static_cast<int32_t>(first + k * pitch), static_cast<int32_t>(size)});
  }
  return cells;
}

// The pixels between the margins of a side; 0 or less when the margins leave none.
int64_t Inside(int32_t side, int32_t margin) { return int64_t{side} - 2 * int64_t{margin}; }

// Whole tiles of `tile` that fit in `inside` pixels with `spacing` between them.
int64_t FittingTiles(int64_t inside, int32_t tile, int32_t spacing) {
  // The last tile has no spacing after it, so one spacing is added to make every tile cost the
  // same: 100 pixels, tiles of 30 and spacing 5 give 105 / 35 = 3.
  return inside <= 0 ? 0 : (inside + spacing) / (int64_t{tile} + spacing);
}

// The side that `count` cells of `size` need with the margins and the spacing.
int64_t SideOf(int64_t count, int64_t size, int32_t margin, int32_t spacing) {
  return 2 * int64_t{margin} + count * size + (count - 1) * spacing;
}

}  // namespace

std::vector<GridSpan> LayOutSide(int32_t side, bool by_tile, int32_t value, int32_t margin, int32_t spacing,
                                 GridRemainder remainder) {
  const int64_t inside = Inside(side, margin);
  // Past this test neither division below can have a zero divisor.
  if (inside < 1 || value < 1 || margin < 0 || spacing < 0) return {};
  if (by_tile) {
    const int64_t whole = FittingTiles(inside, value, spacing);
    // What is left after the whole tiles: first the spacing before another, then its
    // pixels.
    const int64_t left = whole == 0 ? inside + spacing : inside - (whole * value + (whole - 1) * spacing);
    if (remainder == GridRemainder::Refuse && (whole == 0 || left != 0)) return {};
    std::vector<GridSpan> cells = EvenCells(whole, margin, int64_t{value} + spacing, value);
    // With 110 pixels inside, tiles of 30 and spacing 5, three tiles use 100 and leave 10: 5 for
    // the spacing, 5 for a last cell starting at margin + 105. When no whole tile fits, the single
    // cell is everything inside.
    if (remainder == GridRemainder::Keep && left - spacing > 0) {
      cells.push_back({static_cast<int32_t>(margin + whole * (int64_t{value} + spacing)),
                       static_cast<int32_t>(left - spacing)});
    }
    return cells;
  }
  const int64_t shared = inside - (int64_t{value} - 1) * spacing;
  // Also catches a negative share, when the spacing alone exceeds the inside; from here each cell
  // has at least one pixel.
  if (shared < value) return {};
  const int64_t size = shared / value;
  const int64_t left = shared % value;
  if (remainder == GridRemainder::Refuse && left != 0) return {};
  std::vector<GridSpan> cells = EvenCells(value, margin, size + spacing, size);
  // Three cells in 102 pixels with spacing 5 share 92: 30 each, and the last becomes 32.
  if (remainder == GridRemainder::Keep) cells.back().size += static_cast<int32_t>(left);
  return cells;
}

SidesNeeded NeededSides(int32_t side, bool by_tile, int32_t value, int32_t margin, int32_t spacing) {
  if (value < 1) return {};
  if (by_tile) {
    const int64_t whole = FittingTiles(Inside(side, margin), value, spacing);
    // For a side of 103, tiles of 30, spacing 5 and no margin, three tiles fit, giving 100 below
    // and 135 above.
    return {whole >= 1 ? SideOf(whole, value, margin, spacing) : 0, SideOf(whole + 1, value, margin, spacing)};
  }
  const int64_t shared = Inside(side, margin) - (int64_t{value} - 1) * spacing;
  // A size of 0 means not even one-pixel cells fit: below is then 0, and above is the side that
  // gives each cell one pixel.
  const int64_t size = shared >= value ? shared / value : 0;
  return {size >= 1 ? SideOf(value, size, margin, spacing) : 0, SideOf(value, size + 1, margin, spacing)};
}

namespace {

// The cells reaching `overlap` further on both ends, within the side.
std::vector<GridSpan> Overlapped(const std::vector<GridSpan>& cells, int32_t overlap, int32_t side) {
  std::vector<GridSpan> spans;
  spans.reserve(cells.size());
  for (const GridSpan& cell : cells) {
    // Clamping makes the outer tiles smaller than the inner ones: three cells of 30 in 90 pixels
    // with overlap 5 become 35, 40 and 35.
    const int64_t start = std::max<int64_t>(0, int64_t{cell.start} - overlap);
    const int64_t end = std::min<int64_t>(side, int64_t{cell.End()} + overlap);
    spans.push_back({static_cast<int32_t>(start), static_cast<int32_t>(end - start)});
  }
  return spans;
}

}  // namespace

std::optional<GridLayout> LayOutGrid(int32_t width, int32_t height, GridRequest request, const GridOptions& options) {
  if (options.overlap < 0) return std::nullopt;
  GridLayout layout;
  layout.width = width;
  layout.height = height;
  layout.cell_columns =
      LayOutSide(width, request.by_tile, request.across, options.margin_x, options.spacing_x, options.remainder);
  if (layout.cell_columns.empty()) return std::nullopt;
  layout.cell_rows =
      LayOutSide(height, request.by_tile, request.down, options.margin_y, options.spacing_y, options.remainder);
  if (layout.cell_rows.empty()) return std::nullopt;
  // Multiplied in 64 bits so that the test itself cannot wrap.
  if (static_cast<int64_t>(layout.cell_columns.size()) * static_cast<int64_t>(layout.cell_rows.size()) >
      std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  layout.columns = Overlapped(layout.cell_columns, options.overlap, width);
  layout.rows = Overlapped(layout.cell_rows, options.overlap, height);
  return layout;
}

GridLayout PlainLayout(int32_t width, int32_t height, int32_t columns, int32_t rows) {
  GridLayout layout;
  layout.width = width;
  layout.height = height;
  const int32_t tile_width = TileSide(width, columns);
  const int32_t tile_height = TileSide(height, rows);
  // Pitch equals size, so the tiles touch. Counts must not be negative, as EvenCells reserves by
  // them unsigned.
  layout.columns = EvenCells(columns, 0, tile_width, tile_width);
  layout.rows = EvenCells(rows, 0, tile_height, tile_height);
  layout.cell_columns = layout.columns;
  layout.cell_rows = layout.rows;
  return layout;
}

}  // namespace mosaic
