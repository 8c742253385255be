// TMetafile: a metafile picture (enhanced or Windows). Its size is its frame's; it
// holds no pixels, only its drawing, which is played each time a part of the picture
// is wanted, at the size it is wanted. Opening a metafile whose frame is huge therefore
// costs what its records cost, and showing it what the part on the screen costs.
// A metafile cannot become a bitmap: TGraphic::BitmapPixels raises EConvertError.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/graphics/geometry.h"
#include "platform/graphics/graphic.h"

class QPainter;

namespace mosaic {

class TMetafile : public TGraphic {
 public:
  // Plays the whole drawing onto a painter whose coordinates are the picture's pixels,
  // (0, 0) to (width, height); it must not throw, so a reader checks every record
  // before it makes the metafile.
  using Drawing = std::function<void(QPainter&)>;

  TMetafile(int32_t width, int32_t height, Drawing drawing)
      : width_(width), height_(height), drawing_(std::move(drawing)) {}

  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  static constexpr const char* kKindName = "metafile";  // its name in messages
  const char* KindName() const override { return kKindName; }

  // The whole picture, drawn anew at every call into pixels with an alpha plane (zero
  // wherever nothing was drawn): as large as the frame. Showing a metafile asks for
  // ImagePart or ImageScaled instead.
  std::shared_ptr<const PixelBuffer> Image() const override;

  // The part `area` of the picture (clipped to it; empty when nothing is left), drawn
  // alone: the same pixels the whole picture has there.
  bool DrawnInParts() const override { return true; }
  std::shared_ptr<const PixelBuffer> ImagePart(const TRect& area) const override;

  // The whole picture drawn into width x height pixels, stretched to fill them.
  std::shared_ptr<const PixelBuffer> ImageScaled(int32_t width, int32_t height) const;

 private:
  int32_t width_;
  int32_t height_;
  Drawing drawing_;
};

}  // namespace mosaic
