/*
 * Turns bitmap and JPEG files into graphics, the bitmap decoded through its reader.
 */
#include "picture_loaders.h"

#include "bitmap.h"
#include "bmp_codec.h"
#include "file_services.h"
#include "jpeg_codec.h"
#include "jpeg_image.h"

std::unique_ptr<TGraphic> LoadBitmapGraphic(const FileReader& file) {
  auto bitmap = std::make_unique<TBitmap>();
  // Moves from the decoder's result, which nothing here uses afterwards.
  bitmap->MutablePixels() = std::move(*DecodeBmp(file));
  bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  return bitmap;
}

std::unique_ptr<TGraphic> LoadJpegGraphic(std::span<const uint8_t> file) {
  return std::make_unique<TJPEGImage>(DecodeJpeg(file));
}
