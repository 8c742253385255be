// Reading WebP files with libwebp, for mosaic-cut: lossy and lossless pictures, with or
// without alpha, decoded whole (libwebp gives no rows before the whole picture is in
// memory). A picture with alpha is read as 8-bit RGBA, one without as 8-bit RGB; the
// orientation of its EXIF chunk and the profile of its ICCP chunk go with its rows. An
// animation gives its first frame as a browser shows it, on the animation's canvas, in
// RGBA.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/formats/row_source.h"

namespace mosaic {

class FileReader;

// "RIFF", a length, "WEBP".
bool SniffWebp(std::span<const uint8_t> head);

// The picture in `file`; its header is read now, its pixels at the first Read. Raises
// EInvalidGraphic "Cannot decode WebP: reason", the memory refusals of
// WholePictureRows and the file's read errors.
std::unique_ptr<RowSource> OpenWebpRows(std::unique_ptr<FileReader> file);

}  // namespace mosaic
