// Reading GIF files with giflib, for mosaic-cut: the first frame, as browsers show a
// GIF's first frame, laid on the file's logical screen (a frame reaching past the
// screen is clipped; the screen around the frame is transparent, as it shows in a
// browser). The picture is a palette picture, the frame's colour table (or the file's)
// with its transparent index at alpha 0; the one case a palette cannot hold (a full
// table of 256 colours, none transparent, on a screen the frame does not cover) is read
// as 8-bit RGBA. Interlaced frames are read in their passes. Decoded whole at the first
// Read: a GIF stores no way to find a row without decoding the rows above it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/formats/row_source.h"

namespace mosaic {

class FileReader;

// "GIF87a" or "GIF89a".
bool SniffGif(std::span<const uint8_t> head);

// The first frame of `file`; its header and the frame's description are read now, its
// pixels at the first Read. Raises EInvalidGraphic "Cannot decode GIF: reason" (a bad
// code, a pixel index past its colour table, a truncated file), the memory refusals of
// WholePictureRows and the file's read errors.
std::unique_ptr<RowSource> OpenGifRows(std::unique_ptr<FileReader> file);

}  // namespace mosaic
