#include "platform/graphics/rendered_graphic.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <new>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/size_text.h"

namespace mosaic {

namespace {

// Rows drawn at a time: a large picture is drawn band by band, so the drawing surface
// never takes more than 64 MB beside the result.
constexpr int64_t kBandPixels = int64_t{16} << 20;

// Copies the first `rows` rows of `image` into the rows of `pixels` from `top` on:
// blue, green, red and the alpha plane, which is allocated by the caller.
void CopyRows(const QImage& image, PixelBuffer& pixels, int32_t top, int32_t rows) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull() && !image.isNull()) {
    throw EOutOfResources("Not enough memory to convert a picture of " +
                          PictureSizeText(image.width(), image.height()));
  }
  for (int32_t y = 0; y < rows; ++y) {
    const auto* source = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uint8_t* row = pixels.Row(top + y);
    uint8_t* alpha = pixels.alpha.data() + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(pixels.width);
    for (int32_t x = 0; x < pixels.width; ++x) {
      row[3 * x] = static_cast<uint8_t>(qBlue(source[x]));
      row[3 * x + 1] = static_cast<uint8_t>(qGreen(source[x]));
      row[3 * x + 2] = static_cast<uint8_t>(qRed(source[x]));
      alpha[x] = static_cast<uint8_t>(qAlpha(source[x]));
    }
  }
}

// A picture of width x height pixels with an alpha plane, the size checked first.
std::shared_ptr<PixelBuffer> NewPixels(int32_t width, int32_t height) {
  auto pixels = PixelBuffer::Allocate(width, height);
  try {
    pixels->alpha.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Not enough memory for the transparency of a picture of " +
                          PictureSizeText(width, height));
  }
  return pixels;
}

}  // namespace

std::shared_ptr<PixelBuffer> PixelsFromImage(const QImage& image) {
  auto pixels = NewPixels(image.width(), image.height());
  CopyRows(image, *pixels, 0, image.height());
  return pixels;
}

std::shared_ptr<PixelBuffer> RenderPixels(int32_t width, int32_t height, const std::function<void(QPainter&)>& draw) {
  auto pixels = NewPixels(width, height);
  if (width == 0 || height == 0) return pixels;
  const int32_t band_rows = static_cast<int32_t>(std::clamp<int64_t>(kBandPixels / width, 1, height));
  QImage surface(width, band_rows, QImage::Format_ARGB32_Premultiplied);
  if (surface.isNull()) {
    throw EOutOfResources("Not enough memory to draw a picture of " + PictureSizeText(width, height));
  }
  for (int32_t top = 0; top < height; top += band_rows) {
    surface.fill(Qt::transparent);
    {
      QPainter painter(&surface);
      painter.translate(0, -top);
      draw(painter);
    }
    CopyRows(surface, *pixels, top, std::min(band_rows, height - top));
  }
  return pixels;
}

}  // namespace mosaic
