// Icons (.ico): the directory is checked here, the images are decoded by Qt's ICO
// reader (which also takes PNG-compressed entries). A file holding several images
// shows the largest.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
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
  QImage largest;
  for (int i = 0; i < count; ++i) {
    if (!reader.jumpToImage(i)) Fail("Cannot find icon image " + std::to_string(i + 1));
    const QImage image = reader.read();
    if (image.isNull()) {
      Fail("Cannot decode icon image " + std::to_string(i + 1) + ": " + reader.errorString().toStdString());
    }
    if (int64_t{image.width()} * image.height() > int64_t{largest.width()} * largest.height()) largest = image;
  }
  return largest;
}

}  // namespace

std::unique_ptr<TGraphic> LoadIconGraphic(std::span<const uint8_t> file) {
  CheckDirectory(file);
  return std::make_unique<TIcon>(PixelsFromImage(LargestImage(file)));
}
