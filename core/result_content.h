// What the result window shows, built anew at each of its showings from the outcome of
// the last acceptance: the message layout, or the mosaic layout with a fresh fragment
// list cut from the opened picture and its preview.
#pragma once

#include "core/fragments.h"
#include "core/mosaic_state.h"
#include "core/window_ports.h"
#include "platform/system/application.h"

namespace mosaic {

class TPicture;

// With MessageMode not 0: the message layout and an empty status text (the message is
// already in the window's label). Otherwise: the mosaic layout, a new list of blank
// fragments for the grid (releasing the earlier ones), the status text that the picture
// is prepared, then PrepareMosaic, whose errors propagate.
void BuildResultContent(const MosaicState& state, const TPicture& picture, FragmentList& list,
                        ResultWindowPort& result, TApplication& app);

}  // namespace mosaic
