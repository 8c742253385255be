#include "core/acceptance.h"

#include <cmath>
#include <limits>

#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/base/integer_text.h"
#include "platform/graphics/picture.h"

namespace mosaic {

namespace {

// True when `size` / `divisor`, in extended precision, has no fractional part (the
// quotient less its truncation toward zero). A zero divisor is the floating-point
// division by zero the system reports as an error.
bool DividesEvenly(int32_t size, int32_t divisor) {
  if (divisor == 0) throw EZeroDivide();
  const long double quotient = static_cast<long double>(size) / divisor;
  return quotient - std::trunc(quotient) == 0.0L;
}

// A grid the cutting can use: positive counts, at least one pixel per tile, and a
// fragment count that fits the 32-bit field. Negative values arrive only by pasting.
bool UsableGrid(int32_t columns, int32_t rows, int32_t width, int32_t height) {
  if (columns <= 0 || rows <= 0 || columns > width || rows > height) return false;
  const int64_t count = int64_t{columns} * rows;
  return count <= std::numeric_limits<int32_t>::max();
}

}  // namespace

bool GridGiven(const std::string& columns, const std::string& rows) {
  return !columns.empty() && !rows.empty() && columns != "1" && rows != "1";
}

std::optional<Grid> DividingGrid(const std::string& columns_text, const std::string& rows_text, int32_t width,
                                 int32_t height) {
  bool divides = DividesEvenly(width, StrToInt(columns_text));
  // The rows are parsed only once the columns have passed.
  if (divides) divides = DividesEvenly(height, StrToInt(rows_text));
  if (!divides) return std::nullopt;
  const int32_t columns = StrToInt(columns_text);
  const int32_t rows = StrToInt(rows_text);
  if (!UsableGrid(columns, rows, width, height)) return std::nullopt;
  return Grid{columns, rows};
}

void CheckGrid(MosaicState& state, const MainWindowPort& main, ResultWindowPort& result,
               int32_t width, int32_t height) {
  if (const std::optional<Grid> grid = DividingGrid(main.ColumnsText(), main.RowsText(), width, height)) {
    state.GridColumns = grid->columns;
    state.GridRows = grid->rows;
    state.FragmentCount = grid->columns * grid->rows;
    return;
  }
  result.SetMessageText(std::string(kNotDivisibleMessage));
  state.MessageMode = 1;  // MessageIcon stays 2
}

void OkButtonClick(MosaicState& state, const MainWindowPort& main, ResultWindowPort& result) {
  // A cutting is pausing inside the result window's show handler: its grid must not
  // change under it, and re-creating the window would cut anew inside the pause. The
  // press only brings the window to the front (a window the user closed meanwhile
  // stays closed: showing it would start a second cutting inside the first one's pause).
  if (result.Cutting()) {
    if (result.Visible()) result.Show();
    return;
  }

  if (state.PictureLoaded != 1) {
    state.MessageIcon = 0;
    state.MessageMode = 1;
    result.SetMessageText(std::string(kNoPictureMessage));
  } else {
    const std::string columns = main.ColumnsText();
    const std::string rows = main.RowsText();
    if (GridGiven(columns, rows)) {
      state.MessageIcon = 2;
      state.MessageMode = 0;
      const TPicture& picture = main.Picture();
      CheckGrid(state, main, result, picture.Width(), picture.Height());
    } else {
      state.MessageIcon = 1;
      state.MessageMode = 1;
      result.SetMessageText(std::string(kNoGridMessage));
    }
  }

  // The rule was reset to poDesigned after the previous showing, so setting it again
  // re-creates a window on the screen, which runs its show handler with the new
  // outcome; Show then shows a hidden window or brings the visible one to the front.
  result.SetPosition(TPosition::poScreenCenter);
  result.Show();
}

}  // namespace mosaic
