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

void CheckGrid(MosaicState& state, const MainWindowPort& main, ResultWindowPort& result,
               int32_t width, int32_t height) {
  bool divides = DividesEvenly(width, StrToInt(main.ColumnsText()));
  // The rows are parsed only once the columns have passed.
  if (divides) divides = DividesEvenly(height, StrToInt(main.RowsText()));
  if (divides) {
    const int32_t columns = StrToInt(main.ColumnsText());
    const int32_t rows = StrToInt(main.RowsText());
    if (UsableGrid(columns, rows, width, height)) {
      state.GridColumns = columns;
      state.GridRows = rows;
      state.FragmentCount = columns * rows;
      return;
    }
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
    // Whole texts are compared, so "01" passes. The tests have no side effects, so
    // stopping at the first that fails is the same as evaluating all four.
    const bool grid_given = !columns.empty() && !rows.empty() && columns != "1" && rows != "1";
    if (grid_given) {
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
