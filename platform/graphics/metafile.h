// TMetafile: a metafile picture (enhanced or Windows), drawn at its frame's size.
#pragma once

#include "platform/graphics/rendered_graphic.h"

namespace mosaic {

class TMetafile : public TRenderedGraphic {
 public:
  explicit TMetafile(std::shared_ptr<const PixelBuffer> pixels) : TRenderedGraphic(std::move(pixels)) {}
  const char* KindName() const override { return "metafile"; }
};

}  // namespace mosaic
