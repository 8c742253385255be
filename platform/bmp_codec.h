// The BMP file format: a strict reader of every common variant and the writer of the
// one format the system produces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "pixel_buffer.h"

class FileReader;

// Encodes a picture as a 24-bit uncompressed BMP: 14-byte file header ("BM", file size,
// two reserved words of 0, pixel offset 54), 40-byte information header (width, positive
// height, 1 plane, 24 bits, no compression, pixel data size, resolution 0, no colours
// used or important), no colour table, rows bottom-up in blue, green, red order, each
// padded with zero bytes to a multiple of 4.
std::vector<uint8_t> EncodeBmp24(const PixelBuffer& pixels);

// The length of that file in bytes.
std::size_t Bmp24FileSize(const PixelBuffer& pixels);

// Hands that file to `sink` in order, piece by piece: the headers, then each row from
// the bottom up followed by its padding. The pieces point into the pixels and a small
// constant block and are valid only during the call. EncodeBmp24 joins them; saving a
// bitmap writes them to the file as they come, without a copy of the whole file.
void EmitBmp24(const PixelBuffer& pixels, const std::function<void(std::span<const uint8_t>)>& sink);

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
