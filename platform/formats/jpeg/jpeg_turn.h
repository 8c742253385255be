// Turning a JPEG picture upright without loss: its DCT coefficients are turned or
// mirrored by TurboJPEG's lossless transform (tjTransform, as `jpegtran -rotate 90
// -perfect` does) and coded anew, never decoded to pixels. Every marker is kept (the
// file is byte for byte that of `jpegtran -copy all -perfect`), except that the EXIF
// block's orientation then says upright, so that no viewer turns the picture again.
//
// A transform moves whole blocks (JpegLayout's block: 8 pixels, or 16 for the common
// 4:2:0 sampling); an edge of the picture that ends inside a block cannot move to the
// left or top, so a picture whose side is not whole blocks along a side the turn
// reverses is refused, as `jpegtran -perfect` refuses it, rather than losing its edge.
#pragma once

#include <cstdint>
#include <span>

#include "platform/system/files.h"

namespace mosaic {

// The upright file of the JPEG file `file` stored in `orientation` (2 to 8, as
// RowSource::Orientation numbers them). Raises EInvalidGraphic "Cannot turn the JPEG
// picture upright without loss: ..." for a side that is not whole blocks (naming the
// side, its length and the block), for damaged data (libjpeg's or TurboJPEG's message),
// and EOutOfResources when the transform's coefficients do not fit in memory.
FileContents TurnJpegUpright(std::span<const uint8_t> file, int orientation);

}  // namespace mosaic
