// The size of one fragment: a picture side divided by the grid count, in floating
// point, rounded to the nearest whole number with halves to the even neighbour.
#pragma once

#include <cstdint>

#include "platform/base/rounding.h"

namespace mosaic {

// 0 when there is no grid to divide by, so a missing grid never yields a tile.
inline int32_t TileSide(int32_t picture_side, int32_t grid_count) {
  if (grid_count <= 0 || picture_side <= 0) return 0;
  return RoundHalfEven(static_cast<double>(picture_side) / grid_count);
}

}  // namespace mosaic
