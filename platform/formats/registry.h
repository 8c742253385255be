// The picture kinds the system opens, chosen by the file's extension (in any case):
// "bmp", "jpg" and "jpeg", "ico", "emf", "wmf". A bitmap file is decoded as it is read,
// so its bytes are never all in memory beside the picture (the preview arrives this
// way, as large as the opened picture); every other kind takes the whole file in
// memory.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/graphic.h"

namespace mosaic {

// Reads and decodes the file at `path`; raises EInvalidGraphic when it does not decode
// and EInOutError when it cannot be read.
using PictureLoader = std::unique_ptr<TGraphic> (*)(const std::string& path);

// The extension of the file name, without its dot; empty when the name has none.
std::string ExtensionOf(const std::string& path);

// The kinds of picture file, one per loader.
enum class PictureKind { Bitmap, Jpeg, Icon, EnhancedMetafile, Metafile };

// The kind of picture an extension names (in any case); raises EInvalidGraphic
// "Unknown picture file extension (.png)" for one the system does not open.
PictureKind KindOf(const std::string& extension);

// The loader for `extension`; raises EInvalidGraphic
// "Unknown picture file extension (.png)" for one the system does not open.
PictureLoader LoaderFor(const std::string& extension);

}  // namespace mosaic
