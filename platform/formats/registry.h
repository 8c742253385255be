// The picture kinds the system opens, chosen by the file's extension (in any case):
// "bmp", "jpg" and "jpeg", "ico", "emf", "wmf". A bitmap file is decoded as it is read,
// so its bytes are never all in memory beside the picture (the preview arrives this
// way, as large as the opened picture); every other kind takes the whole file in
// memory.
#pragma once

#include <memory>
#include <string>

#include "platform/formats/picture_kinds.h"
#include "platform/graphics/graphic.h"

namespace mosaic {

// Reads and decodes the file at `path`; raises EInvalidGraphic when it does not decode
// and EInOutError when it cannot be read.
using PictureLoader = std::unique_ptr<TGraphic> (*)(const std::string& path);

// The loader for `extension`; raises EInvalidGraphic
// "Unknown picture file extension (.png)" for one the system does not open.
PictureLoader LoaderFor(const std::string& extension);

}  // namespace mosaic
