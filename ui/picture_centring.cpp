#include "ui/picture_centring.h"

#include "platform/base/rounding.h"

namespace mosaic {

int32_t CentredOffset(int32_t picture, int32_t outer, int32_t room, int32_t shown) {
  if (picture > outer) return 0;
  // In double: the difference of two 32-bit sides may not fit 32 bits.
  return RoundHalfEven((static_cast<double>(room) - shown) / 2.0);
}

}  // namespace mosaic
