#include "platform/graphics/graphic.h"

#include <string>

#include "platform/base/errors.h"

namespace mosaic {

// Raster kinds (bitmap, JPEG image) override this with their pixels; every other kind
// has no pixels a bitmap could take over.
std::shared_ptr<const PixelBuffer> TGraphic::BitmapPixels() const {
  const std::string kind = KindName();
  const bool vowel = !kind.empty() && std::string("aeiouAEIOU").find(kind[0]) != std::string::npos;
  throw EConvertError("Cannot assign " + std::string(vowel ? "an " : "a ") + kind + " to a bitmap");
}

}  // namespace mosaic
