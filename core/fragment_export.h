// Writing the fragments of the current mosaic as numbered 24-bit BMP files into the
// folder "Moz" beside the executable, or, for a copy that may not write there (an
// installed one), into "Moz" in the user's pictures folder.
#pragma once

#include <string>

#include "core/fragments.h"
#include "core/mosaic_state.h"
#include "core/window_ports.h"
#include "platform/system/application.h"

namespace mosaic {

// The folder of the running executable followed by "Moz/".
std::string OutputFolder(const TApplication& app);

// "Moz/" in the user's pictures folder (UserPicturesFolder); "" when the user has no
// home folder.
std::string PicturesOutputFolder();

// The folder the fragments go to, and whether this call made it.
struct PreparedFolder {
  std::string path;
  bool fresh;
};

// The folder the fragments go to, made (one level) when missing: OutputFolder, unless
// this process is refused the right to make it or to write into it (EACCES, EPERM,
// EROFS); then PicturesOutputFolder. Every other failure, and a pictures folder that
// cannot be made either, raises the error naming the folder that failed.
PreparedFolder PrepareOutputFolder(const TApplication& app);

// Writes 1.bmp ... FragmentCount.bmp in grid order into PrepareOutputFolder, each
// replaced whole or not at all; then sets the status text naming that folder and
// returns it. Refuses (EInvalidGraphic) a list the cutting did not fill completely,
// and writes nothing then. Errors name the path and the reason and leave the status
// text.
std::string SaveFragments(const MosaicState& state, const FragmentList& list, ResultWindowPort& result,
                          const TApplication& app);

}  // namespace mosaic
