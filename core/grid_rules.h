// The rules of a grid, shared by "принять" in the windows and by mosaic-cut: when two
// grid texts give a grid at all, and whether it divides a picture evenly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace mosaic
