// The size of a metafile's picture: its frame at 96 dots per inch.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/rounding.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

// A side of `units` at `units_per_inch`, in pixels at 96 dots per inch, rounded half to
// even. Empty sides are refused as damage; oversized ones before any allocation.
inline int32_t PixelsAt96Dpi(int64_t units, double units_per_inch, const std::string& what) {
  const double pixels = NearestWhole(static_cast<double>(units < 0 ? -units : units) * 96.0 / units_per_inch);
  if (pixels < 1) throw EInvalidGraphic(what + " is empty");
  if (pixels > kMaxPictureSide) {
    throw EOutOfResources(what + " is too large: " + std::to_string(static_cast<int64_t>(pixels)) + " pixels");
  }
  return static_cast<int32_t>(pixels);
}

}  // namespace mosaic
