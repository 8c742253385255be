#include "core/acceptance.h"

#include "core/texts.h"
#include "platform/graphics/picture.h"

namespace mosaic {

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
