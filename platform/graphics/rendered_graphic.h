// The base of the picture kinds that are drawn once, when loaded, into pixels with
// transparency (icons), and the drawing of such pixels, which metafiles also use each
// time a part of them is drawn. Such pixels carry an alpha plane, zero wherever
// nothing was drawn, so they are shown blended over what lies beneath. These kinds
// cannot become a bitmap: TGraphic::BitmapPixels raises EConvertError for them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/graphics/graphic.h"

class QImage;
class QPainter;

namespace mosaic {

class TRenderedGraphic : public TGraphic {
 public:
  int32_t Width() const override { return pixels_->width; }
  int32_t Height() const override { return pixels_->height; }
  std::shared_ptr<const PixelBuffer> Image() const override { return pixels_; }

 protected:
  explicit TRenderedGraphic(std::shared_ptr<const PixelBuffer> pixels) : pixels_(std::move(pixels)) {}

 private:
  std::shared_ptr<const PixelBuffer> pixels_;
};

// The pixels of a decoded image, its alpha channel kept.
std::shared_ptr<PixelBuffer> PixelsFromImage(const QImage& image);

// Runs `draw` on a transparent surface of width x height pixels and returns what it
// drew. The size is checked (EOutOfResources) before anything is allocated. A large
// picture is drawn in bands of rows: `draw` then runs once per band, on a painter
// moved and clipped to that band, and must draw the whole picture each time.
std::shared_ptr<PixelBuffer> RenderPixels(int32_t width, int32_t height, const std::function<void(QPainter&)>& draw);

}  // namespace mosaic
