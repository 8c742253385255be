// The picture kinds that are drawn once, when loaded, into pixels with transparency:
// icons (TIcon) and metafiles (TMetafile). Their Image() carries an alpha plane, zero
// wherever nothing was drawn, so they are shown blended over what lies beneath. They
// cannot become a bitmap: TGraphic::BitmapPixels raises EConvertError for them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "graphic.h"

class QImage;
class QPainter;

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

class TIcon : public TRenderedGraphic {
 public:
  explicit TIcon(std::shared_ptr<const PixelBuffer> pixels) : TRenderedGraphic(std::move(pixels)) {}
  const char* KindName() const override { return "icon"; }
};

class TMetafile : public TRenderedGraphic {
 public:
  // `enhanced`: read from an enhanced metafile (.emf) rather than a Windows one (.wmf).
  TMetafile(std::shared_ptr<const PixelBuffer> pixels, bool enhanced)
      : TRenderedGraphic(std::move(pixels)), enhanced_(enhanced) {}
  const char* KindName() const override { return "metafile"; }
  bool Enhanced() const { return enhanced_; }

 private:
  bool enhanced_;
};

// The pixels of a decoded image, its alpha channel kept.
std::shared_ptr<PixelBuffer> PixelsFromImage(const QImage& image);

// Runs `draw` on a transparent surface of width x height pixels and returns what it
// drew. The size is checked (EOutOfResources) before anything is allocated. A large
// picture is drawn in bands of rows: `draw` then runs once per band, on a painter
// moved and clipped to that band, and must draw the whole picture each time.
std::shared_ptr<PixelBuffer> RenderPixels(int32_t width, int32_t height, const std::function<void(QPainter&)>& draw);
