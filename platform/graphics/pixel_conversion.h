// Converting rows of pixels from one layout (pixel_layout.h) into another, one row at a
// time, so that a writer or the streamed cutting converts a band of rows where it lies
// without a copy of the picture.
//
// Two conversions, the only ones that lose anything, and only what the kind written
// cannot hold:
// - into kBgr8, the windows' and the BMP files' layout: grey is repeated into blue,
//   green and red, a palette index becomes its entry's colour, and a pixel that is not
//   opaque is laid on a background colour;
// - into the 8-bit layout of the same channels (EightBitOf), transparency kept.
// A 16-bit sample becomes 8 bits as libpng's png_set_scale_16 rounds it:
// (v * 255 + 32895) >> 16, the nearest 8-bit value. A sample c with alpha a (straight,
// not premultiplied) over the background's 8-bit sample b takes the exact blend
// c * a / max + b * (max - a) / max at 8 bits, rounded once to the nearest (never a
// tie), max being 255 for 8-bit samples and 65535 for 16-bit ones (whose c and b are
// then counted in 257ths of an 8-bit step, as the scaling above counts them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics/color.h"
#include "platform/graphics/pixel_layout.h"

namespace mosaic {

// A 16-bit sample as 8 bits, rounded as libpng's png_set_scale_16 does.
constexpr uint8_t Scale16To8(uint16_t value) { return static_cast<uint8_t>((uint32_t{value} * 255 + 32895) >> 16); }

// A sample `colour` of alpha `alpha` laid on the sample `background`, 8 bits each.
constexpr uint8_t Over8(uint8_t colour, uint8_t alpha, uint8_t background) {
  return static_cast<uint8_t>((uint32_t{colour} * alpha + uint32_t{background} * (255 - alpha) + 127) / 255);
}

// A 16-bit sample `colour` of 16-bit alpha `alpha` laid on the 8-bit sample
// `background`, as 8 bits: the nearest to (colour * alpha + background * 257 *
// (65535 - alpha)) / (65535 * 257).
constexpr uint8_t Over16To8(uint16_t colour, uint16_t alpha, uint8_t background) {
  constexpr uint64_t kDenominator = uint64_t{65535} * 257;
  const uint64_t numerator = uint64_t{colour} * alpha + uint64_t{background} * 257 * (65535 - alpha);
  return static_cast<uint8_t>((2 * numerator + kDenominator) / (2 * kDenominator));
}

// `layout` with 8-bit samples, its channels and palette kept.
PixelLayout EightBitOf(const PixelLayout& layout);

// True when a row in `from` converts into `to` here: `to` is `from` itself, its 8-bit
// layout or kBgr8.
bool Converts(const PixelLayout& from, const PixelLayout& to);

// Converts `width` pixels of a row in `from` at `source` into `to` at `into` (width
// times to.BytesPerPixel() bytes); a pixel that is not opaque, converted into kBgr8, is
// laid on `background`. `source` and `into` may be the same bytes, or not overlap at
// all. `to` must be one Converts allows.
void ConvertRow(const PixelLayout& from, const PixelLayout& to, const uint8_t* source, int32_t width, uint8_t* into,
                TColor background = clBlack);

}  // namespace mosaic
