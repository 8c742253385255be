// TIcon: an icon picture, drawn from its largest image when loaded.
#pragma once

#include "platform/graphics/rendered_graphic.h"

namespace mosaic {

class TIcon : public TRenderedGraphic {
 public:
  explicit TIcon(std::shared_ptr<const PixelBuffer> pixels) : TRenderedGraphic(std::move(pixels)) {}
  static constexpr const char* kKindName = "icon";  // its name in messages
  const char* KindName() const override { return kKindName; }
};

}  // namespace mosaic
