// BMP files in the table of kinds (kinds.h) for mosaic-cut: their signature and their
// rows, read in bands in any order, on several threads (bmp_reader.h's BmpRows).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/formats/row_source.h"

namespace mosaic {

class FileReader;

// A BMP file starts with "BM".
bool IsBmpFile(std::span<const uint8_t> head);

// The rows of the BMP picture in `file`, in kBgr8. A BMP file stores its rows
// bottom-up, so the first row to cut is at its end, which a pipe gives last: a file
// read in order only is refused (EInOutError "Cannot read file X: ...").
std::unique_ptr<RowSource> OpenBmpRows(std::unique_ptr<FileReader> file);

}  // namespace mosaic
