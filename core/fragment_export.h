// Writing the fragments of the current mosaic as numbered 24-bit BMP files into the
// folder "Moz" beside the executable.
#pragma once

#include <string>

#include "core/fragments.h"
#include "core/mosaic_state.h"
#include "core/window_ports.h"
#include "platform/system/application.h"

namespace mosaic {

// The folder of the running executable followed by "Moz/".
std::string OutputFolder(const TApplication& app);

// Creates OutputFolder when missing and writes 1.bmp ... FragmentCount.bmp in grid
// order, each replaced whole or not at all; then sets the status text naming the
// folder. Refuses (EInvalidGraphic) a list the cutting did not fill completely, and
// writes nothing then. Errors name the path and the reason and leave the status text.
void SaveFragments(const MosaicState& state, const FragmentList& list, ResultWindowPort& result,
                   const TApplication& app);

}  // namespace mosaic
