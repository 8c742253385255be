// TMetafile: a metafile picture (enhanced or Windows), drawn at its frame's size.
#pragma once

#include "platform/graphics/rendered_graphic.h"

namespace mosaic {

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

}  // namespace mosaic
