// Rounding of sizes and offsets: up to a multiple, and to the nearest whole number with
// halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -1.5 -> -2), computed here so that
// it never depends on the floating-point environment's rounding mode.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>

namespace mosaic {

// `value` rounded up to a multiple of `step` (> 0); the sum must fit in T.
template <std::integral T>
constexpr T RoundUp(T value, T step) {
  return (value + step - 1) / step * step;
}

// The whole number nearest to `value`, halves to the even one; infinities and NaN stay.
inline double NearestWhole(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) return floor + 1.0;
  return floor;
}

// The same as an int32_t, wherever the system halves or divides a size (the result
// must fit).
inline int32_t RoundHalfEven(double value) { return static_cast<int32_t>(NearestWhole(value)); }

}  // namespace mosaic
