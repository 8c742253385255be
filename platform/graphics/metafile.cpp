/*
 * Replays the stored drawing through RenderPixels on every request, shifted for a part or scaled
 * to a size.
 */
#include "platform/graphics/metafile.h"

#include <QPainter>
#include <algorithm>

#include "platform/graphics/rendered_graphic.h"

namespace mosaic {

std::shared_ptr<const PixelBuffer> TMetafile::Image() const { return ImagePart({0, 0, width_, height_}); }

std::shared_ptr<const PixelBuffer> TMetafile::ImagePart(const TRect& area) const {
  // Starting Right's range at left keeps the width from going negative: with width_ 100, Left 120
  // and Right 150 both become 100.
  const int32_t left = std::clamp(area.Left, 0, width_), right = std::clamp(area.Right, left, width_);
  const int32_t top = std::clamp(area.Top, 0, height_), bottom = std::clamp(area.Bottom, top, height_);
  return RenderPixels(right - left, bottom - top, [&](QPainter& painter) {
    painter.translate(-left, -top);
    drawing_(painter);
  });
}

std::shared_ptr<const PixelBuffer> TMetafile::ImageScaled(int32_t width, int32_t height) const {
  return RenderPixels(width, height, [&](QPainter& painter) {
    // Without the cast, 50 / 200 would give 0 instead of 0.25.
    painter.scale(static_cast<double>(width) / width_, static_cast<double>(height) / height_);
    drawing_(painter);
  });
}

}  // namespace mosaic
