// Colours and the small geometry types of the drawing surface.
#pragma once

#include <cstdint>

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

// A rectangle whose right and bottom edges are outside it.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
