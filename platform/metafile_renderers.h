// Drawing of the two metafile kinds into pixels with transparency. Each checks the
// file's headers and the size of every record against the file before drawing, and
// raises EInvalidGraphic naming what is damaged; the picture's size is its frame at
// 96 dots per inch.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "errors.h"
#include "pixel_buffer.h"

// An enhanced metafile (.emf), drawn through libemf2svg and Qt's SVG renderer.
std::shared_ptr<PixelBuffer> RenderEnhancedMetafile(std::span<const uint8_t> file);

// A Windows metafile (.wmf), with or without the placeable header, played record by
// record onto a QPainter.
std::shared_ptr<PixelBuffer> RenderWindowsMetafile(std::span<const uint8_t> file);

// A side of `units` at `units_per_inch`, in pixels at 96 dots per inch, rounded half to
// even. Empty sides are refused as damage; oversized ones before any allocation.
inline int32_t PixelsAt96Dpi(int64_t units, double units_per_inch, const std::string& what) {
  const double pixels = std::nearbyint(static_cast<double>(units < 0 ? -units : units) * 96.0 / units_per_inch);
  if (pixels < 1) throw EInvalidGraphic(what + " is empty");
  if (pixels > kMaxPictureSide) {
    throw EOutOfResources(what + " is too large: " + std::to_string(static_cast<int64_t>(pixels)) + " pixels");
  }
  return static_cast<int32_t>(pixels);
}
