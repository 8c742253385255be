// TJPEGImage: a JPEG picture, decoded once when its file is loaded. A bitmap assigned
// from it shares the decoded pixels until one side is drawn on.
#pragma once

#include <memory>

#include "platform/graphics/graphic.h"

namespace mosaic {

class TJPEGImage : public TGraphic {
 public:
  explicit TJPEGImage(std::shared_ptr<const PixelBuffer> pixels) : pixels_(std::move(pixels)) {}

  int32_t Width() const override { return pixels_->width; }
  int32_t Height() const override { return pixels_->height; }
  std::shared_ptr<const PixelBuffer> Image() const override { return pixels_; }
  std::shared_ptr<const PixelBuffer> BitmapPixels() const override { return pixels_; }
  static constexpr const char* kKindName = "JPEG image";  // its name in messages
  const char* KindName() const override { return kKindName; }

 private:
  std::shared_ptr<const PixelBuffer> pixels_;
};

}  // namespace mosaic
