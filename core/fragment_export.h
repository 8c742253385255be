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

// The folder the fragments go to, whether this call made it, and, when it is the
// pictures folder's Moz, what became of the folder beside the executable ("Cannot
// create folder /opt/x/Moz/: Permission denied"; empty otherwise).
struct PreparedFolder {
  std::string path;
  bool fresh;
  std::string refused;
};

// The folder the fragments go to, made (one level) when missing: OutputFolder, unless
// this process is refused the right to make it or to write into it (EACCES, EPERM,
// EROFS); then PicturesOutputFolder. Every other failure raises EInOutError naming the
// folder that failed. When the pictures folder cannot be made either, or there is no
// home folder, the error names what happened to both folders, the one beside the
// executable first, apart by "; ".
PreparedFolder PrepareOutputFolder(const TApplication& app);

// Writes 1.bmp ... FragmentCount.bmp in grid order into PrepareOutputFolder, each
// replaced whole or not at all; then sets the status text naming that folder and
// returns it. Refuses (EInvalidGraphic) a list the cutting did not fill completely,
// and writes nothing then. Errors name the path and the reason and leave the status
// text; an error in the pictures folder's Moz is preceded by what became of the folder
// beside the executable.
std::string SaveFragments(const MosaicState& state, const FragmentList& list, ResultWindowPort& result,
                          const TApplication& app);

}  // namespace mosaic
