// Icons (.ico): the directory is checked here, the images are decoded by Qt's ICO
// reader (which also takes PNG-compressed entries). A file holding several images
// shows the largest.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <iterator>
#include <string>

#include "errors.h"
#include "le_bytes.h"
#include "picture_loaders.h"
#include "rendered_graphic.h"

namespace {

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr uint16_t kIconType = 1;

[[noreturn]] void Fail(const std::string& reason) { throw EInvalidGraphic(reason); }

// Refuses a file whose directory or image extents do not fit in it, so that the
// decoder only ever sees a well-formed directory.
void CheckDirectory(std::span<const uint8_t> file) {
  if (file.size() < kDirectoryHeaderSize) Fail("Icon header is truncated");
  if (ReadU16(file, 0) != 0) Fail("Not an icon file: its reserved field is not 0");
  const uint16_t type = ReadU16(file, 2);
  if (type != kIconType) Fail("Not an icon file: its type is " + std::to_string(type) + ", not 1");
  const uint16_t count = ReadU16(file, 4);
  if (count == 0) Fail("Icon directory holds no images");
  const std::size_t directory_end = kDirectoryHeaderSize + kEntrySize * count;
  if (file.size() < directory_end) Fail("Icon directory of " + std::to_string(count) + " images is truncated");
  for (uint16_t i = 0; i < count; ++i) {
    const std::size_t entry = kDirectoryHeaderSize + kEntrySize * i;
    const uint64_t size = ReadU32(file, entry + 8);
    const uint64_t offset = ReadU32(file, entry + 12);
    const std::string name = "Icon image " + std::to_string(i + 1) + " of " + std::to_string(count);
    if (size == 0) Fail(name + " is empty");
    if (offset < directory_end) Fail(name + " overlaps the icon directory");
    if (offset + size > file.size()) Fail(name + " runs past the end of the file");
  }
}

bool IsPng(std::span<const uint8_t> data) {
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return data.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), data.begin());
}

bool AllTransparent(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(row[x]) != 0) return false;
    }
  }
  return true;
}

// Transparency of a bitmap entry: an image without an alpha channel (fewer than 32
// bits, or 32 bits whose alpha is 0 everywhere) is transparent where its AND mask,
// which follows the colour rows, has a 1 bit. Qt's reader leaves the mask out for
// some depths, so it is applied here; an entry too short for its mask stays opaque.
QImage WithMask(const QImage& decoded, std::span<const uint8_t> entry) {
  if (IsPng(entry) || entry.size() < 40) return decoded;
  const uint64_t header_size = ReadU32(entry, 0);
  const int64_t width = ReadI32(entry, 4), height = ReadI32(entry, 8) / 2;
  const uint64_t bits = ReadU16(entry, 14), colours_used = ReadU32(entry, 32);
  if (width != decoded.width() || height != decoded.height() || bits == 0) return decoded;
  QImage image = decoded.convertToFormat(QImage::Format_ARGB32);
  if (bits >= 32 && !AllTransparent(image)) return decoded;
  const uint64_t colours = bits <= 8 ? (colours_used != 0 ? colours_used : uint64_t{1} << bits) : 0;
  const uint64_t colour_stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t mask_stride = (static_cast<uint64_t>(width) + 31) / 32 * 4;
  const uint64_t mask = header_size + 4 * colours + colour_stride * static_cast<uint64_t>(height);
  if (mask > entry.size() || mask_stride * static_cast<uint64_t>(height) > entry.size() - mask) return decoded;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const uint64_t mask_row = mask + mask_stride * static_cast<uint64_t>(image.height() - 1 - y);  // bottom-up
    for (int x = 0; x < image.width(); ++x) {
      const bool transparent = (entry[mask_row + x / 8] & (0x80 >> (x % 8))) != 0;
      row[x] = transparent ? qRgba(0, 0, 0, 0) : (row[x] | 0xFF000000u);
    }
  }
  return image;
}

// Decodes every image and keeps the one with the largest area (the first of equals).
QImage LargestImage(std::span<const uint8_t> file) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<qsizetype>(file.size()));
  QBuffer device;
  device.setData(bytes);
  device.open(QIODevice::ReadOnly);
  QImageReader reader(&device, "ico");
  const int count = reader.imageCount();
  if (count <= 0) Fail("Cannot decode icon: " + reader.errorString().toStdString());
  if (count != ReadU16(file, 4)) Fail("Cannot decode icon: the reader finds a different number of images");
  QImage largest;
  for (int i = 0; i < count; ++i) {
    if (!reader.jumpToImage(i)) Fail("Cannot find icon image " + std::to_string(i + 1));
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
      Fail("Cannot decode icon image " + std::to_string(i + 1) + ": " + reader.errorString().toStdString());
    }
    const std::size_t entry = kDirectoryHeaderSize + kEntrySize * static_cast<std::size_t>(i);
    const QImage image = WithMask(decoded, file.subspan(ReadU32(file, entry + 12), ReadU32(file, entry + 8)));
    if (int64_t{image.width()} * image.height() > int64_t{largest.width()} * largest.height()) largest = image;
  }
  return largest;
}

}  // namespace

std::unique_ptr<TGraphic> LoadIconGraphic(std::span<const uint8_t> file) {
  CheckDirectory(file);
  return std::make_unique<TIcon>(PixelsFromImage(LargestImage(file)));
}
