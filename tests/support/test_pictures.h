// Pictures made in code for the tests, and pixel access that does not go through the
// drawing surface under test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/color.h"
#include "platform/graphics/graphic.h"

namespace mosaic {

// A colour that differs from pixel to pixel and from tile to tile, never white.
TColor PatternColor(int32_t x, int32_t y);

// A bitmap of PatternColor, written straight into its pixel buffer.
std::unique_ptr<TBitmap> PatternBitmap(int32_t width, int32_t height);

// The pixel at (x, y) of a graphic's picture, read straight from its buffer.
TColor PixelAt(const TGraphic& graphic, int32_t x, int32_t y);

// Empty when every pixel of `graphic` equals PatternColor(left + x, top + y) and the
// sizes match; otherwise a description of the first difference.
std::string CompareWithPattern(const TGraphic& graphic, int32_t left, int32_t top, int32_t width,
                               int32_t height);

// A picture kind that cannot become a bitmap, like an icon or a metafile: it reports
// a size but raises EConvertError when a bitmap takes it over.
class UnconvertibleGraphic : public TGraphic {
 public:
  UnconvertibleGraphic(int32_t width, int32_t height) : width_(width), height_(height) {}
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  std::shared_ptr<const PixelBuffer> Image() const override;
  std::shared_ptr<const PixelBuffer> BitmapPixels() const override;
  const char* KindName() const override { return "icon"; }

 private:
  int32_t width_;
  int32_t height_;
};

}  // namespace mosaic
