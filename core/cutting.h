// Cutting the opened picture into the fragments of the accepted grid, and the preview
// composite: the fragments one pixel apart with dotted lines in the gaps.
#pragma once

#include "core/fragments.h"
#include "core/mosaic_state.h"
#include "core/window_ports.h"
#include "platform/system/application.h"

namespace mosaic {

class TPicture;

// Cuts `picture` into `list` (created by CreateFragments), pausing 10 ms after each
// fragment while events are handled, then hands the composite to the result window's
// preview through a fresh temporary BMP file, which is always deleted. Leaves the loop
// early when the application ends or the result window is hidden; skips the composite
// when the list was released meanwhile. The composite takes its size from the picture
// that was cut, even when another was opened during the pauses. An icon or a metafile
// raises EConvertError.
void PrepareMosaic(const MosaicState& state, const TPicture& picture, FragmentList& list,
                   ResultWindowPort& result, TApplication& app);

}  // namespace mosaic
