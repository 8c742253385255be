// JPEG decoding with libjpeg-turbo, straight into the blue-green-red layout of
// PixelBuffer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/graphics/graphic.h"
#include "platform/graphics/pixel_buffer.h"

struct jpeg_decompress_struct;

namespace mosaic {

// Raises EInvalidGraphic "Cannot decode JPEG: reason".
[[noreturn]] void FailJpeg(const std::string& reason);

// Refuses, before anything is allocated, a picture whose pixels or decoder memory no
// picture may need, and one that a file of `file_size` bytes is too short to hold.
void CheckJpegHeader(const jpeg_decompress_struct& header, std::size_t file_size);

// The check for a picture that is read in bands and never held whole: only a file too
// short for the picture its header promises is refused. Its memory (libjpeg's rows, a
// picture of several scans its coefficients) is for the reader's caller to check
// against the memory available.
void CheckJpegData(const jpeg_decompress_struct& header, std::size_t file_size);

// Bytes of the whole-picture coefficient buffer that libjpeg keeps while it decodes a
// picture of several scans (progressive, or components in separate scans); 0 for one
// scan, whose rows come out as they are read.
int64_t BufferedCoefficientBytes(const jpeg_decompress_struct& header);

// Decodes a whole JPEG file held in memory: baseline and progressive, colour, grayscale
// and CMYK (Adobe inverted). Corrupt data and a premature end are errors, not warnings;
// junk after the end marker is allowed. Sides over 65500, too many progressive scans and
// pictures over the memory limit are refused before the pixels are allocated. Any
// failure raises EInvalidGraphic with libjpeg's own message.
// Files with restart markers are decoded in bands on as many threads as the process
// has processors, to the same pixels as a decode in one piece.
std::shared_ptr<PixelBuffer> DecodeJpeg(std::span<const uint8_t> file);

// The same on at most `threads` threads; 1 decodes in one piece.
std::shared_ptr<PixelBuffer> DecodeJpeg(std::span<const uint8_t> file, int threads);

// The picture of a JPEG file held in memory, decoded at once.
std::unique_ptr<TGraphic> LoadJpegGraphic(std::span<const uint8_t> file);

}  // namespace mosaic
