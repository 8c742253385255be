// The BMP file format: a strict reader of every common variant and the writer of the
// one format the system produces.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pixel_buffer.h"

// Encodes a picture as a 24-bit uncompressed BMP: 14-byte file header ("BM", file size,
// two reserved words of 0, pixel offset 54), 40-byte information header (width, positive
// height, 1 plane, 24 bits, no compression, pixel data size, resolution 0, no colours
// used or important), no colour table, rows bottom-up in blue, green, red order, each
// padded with zero bytes to a multiple of 4.
std::vector<uint8_t> EncodeBmp24(const PixelBuffer& pixels);

// Decodes a BMP file held in memory: 1, 4, 8, 16, 24 and 32 bits per pixel, RLE4 and
// RLE8, bit fields, top-down rows, the 12-byte OS/2 header and the version 4 and 5
// headers. Every field, offset, palette index and RLE command is checked against the
// file's length and the picture's bounds; a damaged file raises EInvalidGraphic saying
// what is wrong. Pixels an RLE stream skips stay black.
std::shared_ptr<PixelBuffer> DecodeBmp(std::span<const uint8_t> file);
