/*
 * Turns Qt images and drawings into a PixelBuffer holding colour rows and a separate alpha plane.
 * Both entry points allocate the buffer first, then share one copying step that relies on image
 * and buffer having equal sizes. Failed allocations of Qt images or the alpha plane surface as
 * EOutOfResources.
 */
#include "rendered_graphic.h"

#include <QImage>
#include <QPainter>
#include <new>
#include <string>

#include "errors.h"

namespace {

// Copies a same-sized image into `pixels`: blue, green, red and a separate alpha plane.
void CopyPixels(const QImage& image, PixelBuffer& pixels) {
  // Undoes premultiplied colour: red 128 at alpha 128 becomes red 255 at alpha 128.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  // A null input also converts to null, so only a null result from a real image means failure.
  if (argb.isNull() && !image.isNull()) {
    throw EOutOfResources("Not enough memory to convert a picture of " + std::to_string(image.width()) +
                          " × " + std::to_string(image.height()) + " pixels");
  }
  try {
    pixels.alpha.assign(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Not enough memory for the transparency of a picture of " +
                          std::to_string(pixels.width) + " × " + std::to_string(pixels.height) + " pixels");
  }
  for (int32_t y = 0; y < pixels.height; ++y) {
    const auto* source = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uint8_t* row = pixels.Row(y);
    uint8_t* alpha = pixels.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.width);
    for (int32_t x = 0; x < pixels.width; ++x) {
      row[3 * x] = static_cast<uint8_t>(qBlue(source[x]));
      row[3 * x + 1] = static_cast<uint8_t>(qGreen(source[x]));
      row[3 * x + 2] = static_cast<uint8_t>(qRed(source[x]));
      alpha[x] = static_cast<uint8_t>(qAlpha(source[x]));
    }
  }
}

}  // namespace

std::shared_ptr<PixelBuffer> PixelsFromImage(const QImage& image) {
  auto pixels = PixelBuffer::Allocate(image.width(), image.height());
  CopyPixels(image, *pixels);
  return pixels;
}

std::shared_ptr<PixelBuffer> RenderPixels(int32_t width, int32_t height,
                                          const std::function<void(QPainter&)>& draw) {
  // Allocating the result first checks the size before the drawing surface is made.
  auto pixels = PixelBuffer::Allocate(width, height);
  // A QImage with a zero side is null and would be mistaken for lack of memory below.
  if (width == 0 || height == 0) return pixels;
  QImage surface(width, height, QImage::Format_ARGB32_Premultiplied);
  if (surface.isNull()) {
    throw EOutOfResources("Not enough memory to draw a picture of " + std::to_string(width) + " × " +
                          std::to_string(height) + " pixels");
  }
  // A new QImage has uninitialized pixels; clearing them gives undrawn areas alpha 0.
  surface.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the surface is read.
    QPainter painter(&surface);
    draw(painter);
  }
  CopyPixels(surface, *pixels);
  return pixels;
}
