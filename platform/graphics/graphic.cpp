#include "platform/graphics/graphic.h"

#include <string>

namespace mosaic {

EConvertError CannotAssignToBitmap(std::string_view kind_name) {
  const std::string kind(kind_name);
  const bool vowel = !kind.empty() && std::string("aeiouAEIOU").find(kind[0]) != std::string::npos;
  return EConvertError("Cannot assign " + std::string(vowel ? "an " : "a ") + kind + " to a bitmap");
}

// Raster kinds (bitmap, JPEG image) override this with their pixels; every other kind
// has no pixels a bitmap could take over.
std::shared_ptr<const PixelBuffer> TGraphic::BitmapPixels() const {
  throw CannotAssignToBitmap(KindName());
}

std::shared_ptr<const PixelBuffer> TGraphic::ImagePart(const TRect&) const { return nullptr; }

}  // namespace mosaic
