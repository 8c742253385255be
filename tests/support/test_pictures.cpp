/*
 * Computes a colour from each pixel's coordinates, so a picture can be filled and later checked
 * without keeping a reference copy. PatternBitmap writes the colours and CompareWithPattern
 * recomputes them, reading through PixelAt.
 */
#include "support/test_pictures.h"

#include <sstream>

#include "platform/base/errors.h"

namespace mosaic {

TColor PatternColor(int32_t x, int32_t y) {
  const auto red = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
  const auto green = static_cast<uint8_t>(((x * 3) ^ (y * 5)) & 0xFF);
  // The mask keeps blue at 127 or less, which rules out white. The x / 64 term shifts blue every
  // 64 columns: at (64, 0) it is (704 + 17) & 0x7F = 81, not 64.
  const auto blue = static_cast<uint8_t>(((x + y) * 11 + x / 64 * 17) & 0x7F);  // never white
  return RGB(red, green, blue);
}

std::unique_ptr<TBitmap> PatternBitmap(int32_t width, int32_t height) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  bitmap->SetSize(width, height);
  PixelBuffer& pixels = bitmap->MutablePixels();
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels.Row(y);
    for (int32_t x = 0; x < width; ++x) {
      const TColor color = PatternColor(x, y);
      row[3 * x] = BlueOf(color);
      row[3 * x + 1] = GreenOf(color);
      row[3 * x + 2] = RedOf(color);
    }
  }
  return bitmap;
}

TColor PixelAt(const TGraphic& graphic, int32_t x, int32_t y) {
  // Holding the shared pointer keeps the buffer alive while `pixel` points into it.
  const std::shared_ptr<const PixelBuffer> image = graphic.Image();
  const uint8_t* pixel = image->Row(y) + 3 * static_cast<std::size_t>(x);
  return RGB(pixel[2], pixel[1], pixel[0]);
}

std::string CompareWithPattern(const TGraphic& graphic, int32_t left, int32_t top, int32_t width,
                               int32_t height) {
  std::ostringstream out;
  // Sizes come first, so the loops stay within the graphic's reported size.
  if (graphic.Width() != width || graphic.Height() != height) {
    out << "size " << graphic.Width() << " x " << graphic.Height() << ", expected " << width << " x " << height;
    return out.str();
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const TColor actual = PixelAt(graphic, x, y);
      // `left` and `top` place a fragment in the whole pattern: with left 48, its column 0 must
      // match column 48.
      const TColor expected = PatternColor(left + x, top + y);
      if (actual != expected) {
        out << std::hex << "pixel (" << std::dec << x << ", " << y << ") is 0x" << std::hex << actual
            << ", expected 0x" << expected;
        return out.str();
      }
    }
  }
  return {};
}

std::shared_ptr<const PixelBuffer> UnconvertibleGraphic::Image() const {
  // A default-constructed buffer, whatever size the object reports.
  return std::make_shared<PixelBuffer>();
}

std::shared_ptr<const PixelBuffer> UnconvertibleGraphic::BitmapPixels() const {
  throw EConvertError("Cannot assign an icon to a bitmap");
}

}  // namespace mosaic
