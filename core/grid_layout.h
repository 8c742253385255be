// Where the tiles of a grid lie in a picture, once margins, spacing, overlap and a
// remainder come into it: the geometry every tile's rectangle is read from, shared by
// the cutting, the manifest and the preview. The plain grid (no margin, no spacing, no
// overlap, every tile the same size) is the windows' grid.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mosaic {

// One side of a column or row of tiles: the pixels from `start` up to `start + size`.
struct GridSpan {
  int32_t start = 0;
  int32_t size = 0;
  int32_t End() const { return start + size; }
  bool operator==(const GridSpan&) const = default;
};

// What to do with the pixels a tile size does not divide.
enum class GridRemainder {
  Refuse,  // the windows' rule: the grid must divide the picture evenly
  Keep,    // the last column and row take them (smaller with a tile size, larger with counts)
  Drop,    // they belong to no tile
};

// The options of a grid beyond its counts or its tile size, in pixels.
struct GridOptions {
  int32_t margin_x = 0;  // from the left and right edges to the first and last tile
  int32_t margin_y = 0;  // from the top and bottom edges
  int32_t spacing_x = 0;  // between neighbouring columns, belonging to no tile
  int32_t spacing_y = 0;  // between neighbouring rows
  int32_t overlap = 0;  // each tile reaches this much further on every side, within the picture
  GridRemainder remainder = GridRemainder::Refuse;
};

// The tiles of a grid: tile (row r, column c), numbered r * columns + c + 1 as the
// fragments' names count, covers columns[c] x rows[r] of the picture.
struct GridLayout {
  int32_t width = 0;  // the picture's
  int32_t height = 0;
  std::vector<GridSpan> columns;  // each column of tiles, overlap included, left to right
  std::vector<GridSpan> rows;     // each row of tiles, overlap included, top to bottom
  std::vector<GridSpan> cell_columns;  // the same without the overlap: the grid's own cells
  std::vector<GridSpan> cell_rows;

  int32_t ColumnCount() const { return static_cast<int32_t>(columns.size()); }
  int32_t RowCount() const { return static_cast<int32_t>(rows.size()); }
  // True for the windows' grid: equal tiles side by side covering the whole picture.
  bool Plain() const;
};

}  // namespace mosaic

namespace mosaic {

// A grid as asked for: counts of columns and rows, or the size of its tiles (inside the
// margins, between the spacing, without the overlap).
struct GridRequest {
  bool by_tile = false;
  int32_t across = 0;  // columns, or a tile's width
  int32_t down = 0;    // rows, or a tile's height
};

// The cells of one side of `side` pixels: the margin on both ends, `spacing` between
// neighbours. By counts, `value` cells share what the margins and spacing leave (with
// `Keep` the last takes what does not divide, with `Drop` it is left out); by tile
// size, as many cells of `value` as fit (with `Keep` the last is what is left, if
// anything). Empty when the side cannot hold them: a remainder under `Refuse`, or
// margins and spacing that leave less than a pixel a cell.
std::vector<GridSpan> LayOutSide(int32_t side, bool by_tile, int32_t value, int32_t margin, int32_t spacing,
                                 GridRemainder remainder);

// The sides nearest to `side` (one below or equal, one above; 0 for none) on which
// LayOutSide with `Refuse` succeeds for the same value, margin and spacing: the size
// the grid needs.
struct SidesNeeded {
  int64_t below = 0;
  int64_t above = 0;
};
SidesNeeded NeededSides(int32_t side, bool by_tile, int32_t value, int32_t margin, int32_t spacing);

// The tiles of `request` on a picture of `width` x `height` with `options`: both sides'
// cells, each tile reaching `options.overlap` further on every side within the picture.
// Empty when a side cannot hold its cells (LayOutSide) or the tiles would be more than
// 32 bits count.
std::optional<GridLayout> LayOutGrid(int32_t width, int32_t height, GridRequest request, const GridOptions& options);

// The windows' grid of `columns` x `rows` equal tiles of a picture that they divide.
GridLayout PlainLayout(int32_t width, int32_t height, int32_t columns, int32_t rows);

}  // namespace mosaic
