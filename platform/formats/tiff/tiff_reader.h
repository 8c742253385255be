// Reading TIFF files with libtiff, a strip or a row of tiles at a time, for the
// streamed cutting: classic and BigTIFF files, either byte order; strips and tiles;
// 1 to 16 bits; grey, grey + alpha, RGB, RGBA, palette and CMYK pictures (samples
// interleaved or in planes), as tiff_samples.h converts them; no compression, LZW,
// deflate, PackBits or JPEG (YCbCr JPEG decoded to RGB by libtiff). Any band of rows
// decodes on its own, so bands are read on several threads, each through a libtiff
// handle of its own (libtiff's handles are not shared between threads); only a
// compressed strip too large to hold (a picture stored as one strip) is read a row at a
// time, in order. The file's orientation tag and colour profile (ICC) come with the
// rows. A damaged file, one that declares more pixels than its bytes can hold, or one
// this reader does not read raises EInvalidGraphic "Cannot decode TIFF: reason".
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/formats/row_source.h"

namespace mosaic {

class FileReader;

// The first bytes of a TIFF file: "II*\0", "MM\0*", or BigTIFF's "II+\0", "MM\0+".
bool IsTiffSignature(std::span<const uint8_t> head);

// The rows of page `page` (from 1) of the TIFF file in `file`; a page the file does not
// hold raises EInvalidGraphic naming how many it holds. A pipe is refused
// (EInOutError): the file's directory names the offsets its rows are read at.
std::unique_ptr<RowSource> OpenTiffPage(std::unique_ptr<FileReader> file, int32_t page);

// The rows of its first page.
std::unique_ptr<RowSource> OpenTiffRows(std::unique_ptr<FileReader> file);

}  // namespace mosaic
