// Qt's image reader as an independent check of our own codecs: pictures that both
// read must come out the same. Only for valid files; Qt accepts many damaged ones.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <span>
#include <string>

#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

// Decodes `bytes` (of the given Qt format name, e.g. "bmp") as opaque 32-bit RGB; a null
// image when Qt cannot read it.
inline QImage QtDecode(std::span<const uint8_t> bytes, const char* format) {
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  const QImage image = reader.read();
  return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Empty when `image` holds exactly the pixels of `pixels`; else the first difference.
inline std::string CompareWithQt(const QImage& image, const PixelBuffer& pixels) {
  if (image.width() != pixels.width || image.height() != pixels.height) {
    return "Qt reads " + std::to_string(image.width()) + " x " + std::to_string(image.height());
  }
  for (int32_t y = 0; y < pixels.height; ++y) {
    for (int32_t x = 0; x < pixels.width; ++x) {
      const QRgb qt = image.pixel(x, y);
      const uint8_t* ours = pixels.Row(y) + 3 * x;
      if (qBlue(qt) != ours[0] || qGreen(qt) != ours[1] || qRed(qt) != ours[2]) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs from Qt's";
      }
    }
  }
  return {};
}

}  // namespace mosaic
