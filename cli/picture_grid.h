// The grid one picture is cut into: COLUMNS ROWS as typed, or the grid --tile gives for
// its size, through the acceptance of "принять". A grid that does not fit this picture
// is this picture's failure (the others of a batch are still cut); the command line's
// own refusals come earlier, in ParseArguments.
#pragma once

#include <cstdint>

#include "cli/picture_cut.h"
#include "core/grid_layout.h"
#include "core/grid_rules.h"

namespace mosaic {

// The tiles for a picture of `width` x `height`, with the cut's margins, spacing,
// overlap and remainder. Raises EConvertError, translated: for a grid that does not
// divide the picture (without margins, spacing or a remainder), its size and the
// nearest grids (or tiles) that do, or which side has no divisor of 2 or more; for a
// side that does not fit the grid with its margins and spacing, the sizes it needs;
// for tiles that leave a single column or row, that there is no grid.
GridLayout AcceptGrid(const PictureCut& cut, int32_t width, int32_t height);

}  // namespace mosaic
