// JPEG decoding with libjpeg-turbo, straight into the blue-green-red layout of
// PixelBuffer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "pixel_buffer.h"

// Decodes a whole JPEG file held in memory: baseline and progressive, colour, grayscale
// and CMYK (Adobe inverted). Corrupt data and a premature end are errors, not warnings;
// junk after the end marker is allowed. Sides over 65500, too many progressive scans and
// pictures over the memory limit are refused before the pixels are allocated. Any
// failure raises EInvalidGraphic with libjpeg's own message.
std::shared_ptr<PixelBuffer> DecodeJpeg(std::span<const uint8_t> file);
