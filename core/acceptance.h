// The acceptance of the grid: what pressing "принять" in the main window does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/mosaic_state.h"
#include "core/window_ports.h"

namespace mosaic {

// Decides between the three messages and the mosaic, fixes the grid through CheckGrid
// when the picture divides evenly, then centres and shows the result window. While the
// result window is cutting, nothing changes and the window is only brought to the
// front. Conversion and division errors propagate; the result window is then not shown.
void OkButtonClick(MosaicState& state, const MainWindowPort& main, ResultWindowPort& result);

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

// Parses the two grid texts and tests that width and height divide by them. On success
// stores the grid in `state`; on failure (including a negative grid or a fragment count
// beyond 32 bits) puts the third message into the result window and sets MessageMode 1.
void CheckGrid(MosaicState& state, const MainWindowPort& main, ResultWindowPort& result,
               int32_t width, int32_t height);

}  // namespace mosaic
