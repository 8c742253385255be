// TBitmap's saving, defined beside the BMP writer it calls: the graphics layer declares
// the bitmap and knows no file format.
#include "platform/formats/bmp/bmp_writer.h"
#include "platform/graphics/bitmap.h"

namespace mosaic {

void TBitmap::SaveToFile(const std::string& path) const { WriteBmp24File(PixelView::Of(*pixels_), path); }

}  // namespace mosaic
