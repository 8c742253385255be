// Reading BMP files: a strict reader of every common variant.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/graphics/graphic.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

class FileReader;

// Decodes a BMP file held in memory: 1, 4, 8, 16, 24 and 32 bits per pixel, RLE4 and
// RLE8, bit fields, top-down rows, the 12-byte OS/2 header and the version 4 and 5
// headers. Every field, offset, palette index and RLE command is checked against the
// file's length and the picture's bounds; a damaged file raises EInvalidGraphic saying
// what is wrong. Pixels an RLE stream skips stay black.
std::shared_ptr<PixelBuffer> DecodeBmp(std::span<const uint8_t> file);

// The same for a file on disk, read as it is decoded: the headers first, then the pixel
// rows a chunk of about 1 MiB at a time straight into the picture, so that the file's
// bytes are never all in memory beside it (an RLE stream is read whole). Same checks,
// same pictures, same messages; a failed read raises the reader's EInOutError.
std::shared_ptr<PixelBuffer> DecodeBmp(const FileReader& file);

// The picture of a BMP file on disk, as a 24-bit bitmap.
std::unique_ptr<TGraphic> LoadBitmapGraphic(const FileReader& file);

}  // namespace mosaic
