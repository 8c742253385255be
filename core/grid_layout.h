// Where the tiles of a grid lie in a picture, once margins, spacing, overlap and a
// remainder come into it: the geometry every tile's rectangle is read from, shared by
// the cutting, the manifest and the preview. The plain grid (no margin, no spacing, no
// overlap, every tile the same size) is the windows' grid.
#pragma once

#include <cstdint>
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
