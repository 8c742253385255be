// Colours of the drawing surface.
#pragma once

#include <cstdint>

namespace mosaic {

// A colour as 0x00BBGGRR: red in the lowest byte.
using TColor = uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

inline constexpr uint8_t RedOf(TColor c) { return c & 0xFF; }
inline constexpr uint8_t GreenOf(TColor c) { return (c >> 8) & 0xFF; }
inline constexpr uint8_t BlueOf(TColor c) { return (c >> 16) & 0xFF; }
inline constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
  return TColor{r} | TColor{g} << 8 | TColor{b} << 16;
}

// Writes `color` into one pixel of a PixelBuffer, in its blue, green, red order.
inline void PutColor(uint8_t* pixel, TColor color) {
  pixel[0] = BlueOf(color);
  pixel[1] = GreenOf(color);
  pixel[2] = RedOf(color);
}

}  // namespace mosaic
