// TIcon: an icon picture, drawn from its largest image when loaded.
#pragma once

#include "platform/formats/picture_kinds.h"
#include "platform/graphics/rendered_graphic.h"

namespace mosaic {

class TIcon : public TRenderedGraphic {
 public:
  explicit TIcon(std::shared_ptr<const PixelBuffer> pixels) : TRenderedGraphic(std::move(pixels)) {}
  const char* KindName() const override { return KindNameOf(PictureKind::Icon); }
};

}  // namespace mosaic
