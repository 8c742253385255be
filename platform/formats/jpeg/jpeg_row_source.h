// JPEG files in the table of kinds (kinds.h) for mosaic-cut: their signature and their
// rows (jpeg_rows.h), in bands on several threads when the file has restart markers,
// else in order.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/formats/row_source.h"

namespace mosaic {

class FileReader;

// A JPEG file starts with its start-of-image marker, 0xFF 0xD8; what follows, damaged
// or not, is the decoder's to judge, so that a damaged JPEG file gets its reader's
// message.
bool IsJpegFile(std::span<const uint8_t> head);

// The rows of the JPEG picture in `file`, in kBgr8.
std::unique_ptr<RowSource> OpenJpegRows(std::unique_ptr<FileReader> file);

}  // namespace mosaic
