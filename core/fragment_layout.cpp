/*
 * Walks candidate layouts from least to most lossy, and judges transparency by the layout that
 * walk ends on.
 */
#include "core/fragment_layout.h"

#include "platform/graphics/pixel_conversion.h"

namespace mosaic {

std::optional<PixelLayout> FragmentLayoutOf(const PictureKind& kind, const PixelLayout& picture) {
  if (kind.writer == nullptr) return std::nullopt;
  // The first layout the kind holds wins, so kBgr8 must stay last: moved forward, it would discard
  // samples or alpha the writer could keep.
  for (const PixelLayout& layout : {picture, EightBitOf(picture), kBgr8}) {
    if (kind.Holds(layout)) return layout;
  }
  return std::nullopt;
}

bool DropsTransparency(const PixelLayout& picture, const PixelLayout& layout) {
  return picture.HasAlpha() && !layout.HasAlpha();
}

std::vector<const PictureKind*> KindsKeepingTransparency(const PixelLayout& picture) {
  std::vector<const PictureKind*> kinds;
  for (const PictureKind& kind : PictureKinds()) {
    const std::optional<PixelLayout> layout = FragmentLayoutOf(kind, picture);
    if (layout && !DropsTransparency(picture, *layout)) kinds.push_back(&kind);
  }
  return kinds;
}

}  // namespace mosaic
