// Opening a picture in the main window, as far as the shared state goes: the loaded
// picture becomes the one the acceptance and the cutting work on.
#pragma once

#include <string>

#include "core/mosaic_state.h"

namespace mosaic {

class TPicture;

// Records the picture named `file_name` as the opened one: PictureLoaded becomes 1 and
// stays so for the run, PictureFileName the name.
void PictureOpened(MosaicState& state, const std::string& file_name);

// Loads the file `path` into `picture`, then records it as opened. A file the loader
// refuses raises the loader's error and leaves both the picture and `state` as they were.
void OpenPictureFile(MosaicState& state, TPicture& picture, const std::string& path);

}  // namespace mosaic
