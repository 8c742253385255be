/*
 * Turns a successful load into shared state: the load runs first, so its exception skips the
 * recording.
 */
#include "core/picture_opening.h"

#include "platform/graphics/picture.h"

namespace mosaic {

void PictureOpened(MosaicState& state, const std::string& file_name) {
  state.PictureLoaded = 1;
  state.PictureFileName = file_name;
}

void OpenPictureFile(MosaicState& state, TPicture& picture, const std::string& path) {
  picture.LoadFromFile(path);
  PictureOpened(state, path);
}

}  // namespace mosaic
