// The rules of a grid, shared by "принять" in the windows and by mosaic-cut: when two
// grid texts give a grid at all, and whether it divides a picture evenly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mosaic {

// The columns and rows of an accepted grid.
struct Grid {
  int32_t columns = 0;
  int32_t rows = 0;
};

// The four tests of "принять" before CheckGrid: neither text is empty, neither is
// exactly "1". Whole texts are compared, so "01" passes; the tests have no side
// effects, so stopping at the first that fails is the same as evaluating all four.
bool GridGiven(const std::string& columns, const std::string& rows);

// CheckGrid's verdict on the two grid texts for a picture of `width` x `height`: the
// grid when both sides divide evenly and the grid is one the cutting can use (positive
// counts, at least a pixel per tile, a fragment count within 32 bits); empty otherwise.
// The rows text is parsed only once the columns have passed. Raises StrToInt's
// EConvertError and, for a count of 0, EZeroDivide.
std::optional<Grid> DividingGrid(const std::string& columns_text, const std::string& rows_text, int32_t width,
                                 int32_t height);

// A count of fragments along a side of `side` pixels works when it divides the side
// and each fragment's far edge is a multiple of `block` pixels or the side's own end.
bool CountWorks(int32_t side, int32_t count, int32_t block = 1);

// The counts of fragments nearest to `count` along a side of `side` pixels that divide
// it into fragments whose far edges fall on multiples of `block` pixels (1: any pixel)
// or on the side's own end: `count` itself when it works, else the nearest working
// count below it and the nearest above it. A count of 1 is never offered (the grid
// texts refuse it as no grid), nor fragments one pixel across; empty when nothing
// else works, as for a side of a prime number of pixels.
std::vector<int32_t> NearestCounts(int32_t side, int32_t count, int32_t block = 1);

// The grids nearest to `wanted` that divide `width` x `height` (in whole blocks of
// `block_width` x `block_height`): every pairing of the two sides' nearest counts,
// column by column, at most four; empty when a side has none.
std::vector<Grid> NearestGrids(int32_t width, int32_t height, Grid wanted, int32_t block_width = 1,
                               int32_t block_height = 1);

}  // namespace mosaic
