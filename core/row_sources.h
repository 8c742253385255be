// The picture files the windows open, as sources of rows for the streamed cutting:
// BMP and JPEG files are read a band of rows at a time (a JPEG file with restart
// markers in bands on several threads). The other kinds the windows open (icons,
// metafiles) cannot become a bitmap, so they are refused with the windows' conversion
// error without being decoded.
#pragma once

#include <memory>
#include <string>

#include "core/streamed_cutting.h"

namespace mosaic {

// The picture file at `path`, chosen by its extension as the windows' loader chooses,
// and also by the other extensions of a kind (a JPEG file's ".jfif").
// Raises the loader's errors: EInvalidGraphic "Unknown picture file extension (.png)",
// a reader's message for a damaged file, EInOutError "Cannot read file X: reason", and
// for an icon or a metafile EConvertError "Cannot assign an icon to a bitmap".
std::unique_ptr<RowSource> OpenRowSource(const std::string& path);

}  // namespace mosaic
