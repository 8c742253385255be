// Reading PNG files with libpng, for mosaic-cut: every colour type and depth, as rows in
// the picture's own layout (pixel_layout.h), so a fragment keeps every channel and the
// depth of its picture.
//
//   grey 1, 2, 4 bits        -> grey 8 bits (libpng widens each sample: 1 -> 0 or 255)
//   grey 8, 16               -> grey, same depth
//   grey + alpha 8, 16       -> grey + alpha, same depth
//   RGB 8, 16                -> RGB, same depth
//   RGBA 8, 16               -> RGBA, same depth
//   palette 1, 2, 4, 8       -> palette, one 8-bit index a pixel, with PLTE and tRNS alphas
//   grey or RGB with tRNS    -> grey + alpha or RGBA, same depth (the transparent colour's
//                               pixels alpha 0, every other opaque)
// 16-bit samples are swapped into the machine's order. The iCCP profile becomes the
// source's ColourProfile, an eXIf block before the pixels its Orientation.
//
// A picture that is not interlaced is read row by row as the cutting asks, in order,
// holding a chunk of the file and libpng's two rows; an interlaced one (Adam7) is
// decoded whole at the first Read, once its size is checked against the memory
// available. A file too short to hold the rows its header declares (a "decompression
// bomb": a small file that promises gigapixels) is refused when opened, before any
// pixel is allocated. A damaged file (bad CRC, truncated, a palette index past the
// palette) raises EInvalidGraphic "Cannot decode PNG: reason"; a file that cannot be
// read, the reader's EInOutError.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/formats/row_source.h"

namespace mosaic {

class FileReader;

// True when `head` starts with the PNG signature (137 'P' 'N' 'G' 13 10 26 10).
bool IsPngSignature(std::span<const uint8_t> head);

// The rows of the PNG picture in `file`, read from its start; reads and checks the
// header at once.
std::unique_ptr<RowSource> OpenPngRows(std::unique_ptr<FileReader> file);

}  // namespace mosaic
