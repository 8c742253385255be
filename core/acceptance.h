// The acceptance of the grid: what pressing "принять" in the main window does.
#pragma once

#include <cstdint>

#include "core/grid_rules.h"

#include "core/mosaic_state.h"
#include "core/window_ports.h"

namespace mosaic {

// Decides between the three messages and the mosaic, fixes the grid through CheckGrid
// when the picture divides evenly, then centres and shows the result window. While the
// result window is cutting, nothing changes and the window is only brought to the
// front. Conversion and division errors propagate; the result window is then not shown.
void OkButtonClick(MosaicState& state, const MainWindowPort& main, ResultWindowPort& result);

// Parses the two grid texts and tests that width and height divide by them. On success
// stores the grid in `state`; on failure (including a negative grid or a fragment count
// beyond 32 bits) puts the third message into the result window and sets MessageMode 1.
void CheckGrid(MosaicState& state, const MainWindowPort& main, ResultWindowPort& result,
               int32_t width, int32_t height);

}  // namespace mosaic
