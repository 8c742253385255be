#include "platform/graphics/graphic.h"

#include "platform/formats/picture_kinds.h"

namespace mosaic {

// Raster kinds (bitmap, JPEG image) override this with their pixels; every other kind
// has no pixels a bitmap could take over.
std::shared_ptr<const PixelBuffer> TGraphic::BitmapPixels() const {
  throw CannotAssignToBitmap(KindName());
}

}  // namespace mosaic
