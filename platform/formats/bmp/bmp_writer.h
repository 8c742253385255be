// Writing BMP files: the one format the system produces, 24 bits per pixel.
// Pixels in another layout than kBgr8 (pixel_layout.h) are converted a row at a time
// (pixel_conversion.h: grey repeated, palette expanded, 16-bit samples rounded); pixels
// with transparency are refused (EConvertError), since a BMP file holds none: they are
// laid on a background colour before they come here.
//
// A picture becomes a 24-bit uncompressed BMP file: 14-byte file header ("BM", file
// size, two reserved words of 0, pixel offset 54), 40-byte information header (width,
// positive height, 1 plane, 24 bits, no compression, pixel data size, resolution 0, no
// colours used or important), no colour table, rows bottom-up in blue, green, red
// order, each padded with zero bytes to a multiple of 4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/formats/file_in_bands.h"
#include "platform/graphics/pixel_view.h"

namespace mosaic {

// The length of the file of `pixels` in bytes.
std::size_t Bmp24FileSize(const PixelView& pixels);

// Hands that file to `sink` in order, piece by piece: the headers, then each row from
// the bottom up followed by its padding. The pieces point into the pixels and a small
// constant block and are valid only during the call. Saving a bitmap writes them to the
// file as they come, without a copy of the whole file.
void EmitBmp24(const PixelView& pixels, const std::function<void(std::span<const uint8_t>)>& sink);

// Writes that file at `path`, replaced whole or not at all (FileReplacer); raises
// EFCreateError "Cannot create file X: reason".
void WriteBmp24File(const PixelView& pixels, const std::string& path);

// The same file written in bands, in any order: each band's rows land at their own
// offset, bottom-up as the file stores them, in one positioned write each (no copy);
// byte for byte the file WriteBmp24File writes of the whole picture.
extern const BandedWriting kBmp24InBands;

}  // namespace mosaic
