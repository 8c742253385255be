// Writing lossless WebP files with libwebp: every pixel's value kept, the colour of
// fully transparent pixels too (libwebp's "exact" setting; by default it would change
// them to compress better), and the picture's ICC profile in an ICCP chunk. Kept as they
// are: 8-bit RGB and RGBA pixels, and the windows' BGR ones. 8-bit grey, grey with alpha
// and palette pixels are written as the RGB (RGBA where they have transparency) pixels
// of the same values, which is what a WebP decoder gives back: WebP has no grey or
// palette kind of its own (its lossless coder finds a small palette by itself). 16-bit
// samples it cannot hold.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/graphics/pixel_layout.h"
#include "platform/graphics/pixel_view.h"

namespace mosaic {

// The layouts WriteWebpFile keeps every sample of.
bool WebpHolds(const PixelLayout& layout);

// Hands the WebP file of `pixels` to `sink` in one piece. Raises EFCreateError
// "Cannot encode WebP: reason" for a layout it does not hold, a side over 16383 pixels
// or libwebp's failure.
void EmitWebp(const PixelView& pixels, const std::function<void(std::span<const uint8_t>)>& sink);

// Writes that file at `path`, replaced whole or not at all (FileReplacer); raises
// EFCreateError "Cannot create file X: reason".
void WriteWebpFile(const PixelView& pixels, const std::string& path);

}  // namespace mosaic
