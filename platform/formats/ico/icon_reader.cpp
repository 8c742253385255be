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

#include "platform/base/byte_order.h"
#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/formats/ico/icon_reader.h"
#include "platform/graphics/dib_row.h"
#include "platform/graphics/icon.h"

namespace mosaic {

namespace {

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr uint16_t kIconType = 1;

[[noreturn]] void Fail(const std::string& reason) { throw EInvalidGraphic(reason); }

bool IsPng(std::span<const uint8_t> data) {
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return data.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), data.begin());
}

// A bitmap entry's own information header (its height counts the colour rows and the
// mask, so twice the image's) must give a picture, and the one its directory entry
// gives (a size byte of 0 stands for 256): a reader that believes one of the two
// numbers reads the pixels the other describes. PNG entries carry their own size only.
void CheckBitmapHeader(std::span<const uint8_t> data, std::span<const uint8_t> directory_entry,
                       const std::string& name) {
  constexpr std::size_t kInfoHeaderSize = 40;
  if (IsPng(data) || data.size() < kInfoHeaderSize || ReadU32(data, 0) < kInfoHeaderSize) return;
  const int64_t width = ReadI32(data, 4), height = ReadI32(data, 8) / 2;
  if (width <= 0 || height <= 0) {
    Fail(name + " is damaged: its bitmap header gives a size of " + PictureSizeText(width, height));
  }
  const int64_t listed_width = directory_entry[0] == 0 ? 256 : directory_entry[0];
  const int64_t listed_height = directory_entry[1] == 0 ? 256 : directory_entry[1];
  if (width != listed_width || height != listed_height) {
    Fail(name + " is damaged: its bitmap header gives " + PictureSizeText(width, height) + ", the icon directory " +
         PictureSizeText(listed_width, listed_height));
  }
}

// Refuses a file whose directory or image extents do not fit in it, or whose bitmap
// entries disagree with the directory, so that the decoder only ever sees a
// well-formed directory.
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
    CheckBitmapHeader(file.subspan(offset, size), file.subspan(entry, kEntrySize), name);
  }
}

// Transparency of a bitmap entry: an image without an alpha channel (fewer than 32
// bits, or 32 bits whose alpha bytes are all 0) is transparent where its AND mask,
// which follows the colour rows, has a 1 bit. Qt's reader leaves the mask out for
// some depths and drops the colours of 32-bit images without alpha, so both are
// handled here; an entry too short for its mask stays as decoded.
QImage WithMask(const QImage& decoded, std::span<const uint8_t> entry) {
  if (IsPng(entry) || entry.size() < 40) return decoded;
  const uint64_t header_size = ReadU32(entry, 0);
  const int64_t width = ReadI32(entry, 4), height = ReadI32(entry, 8) / 2;
  const uint64_t bits = ReadU16(entry, 14), colours_used = ReadU32(entry, 32);
  if (width != decoded.width() || height != decoded.height() || bits == 0) return decoded;
  const uint64_t colours = bits <= 8 ? (colours_used != 0 ? colours_used : uint64_t{1} << bits) : 0;
  const uint64_t colour_stride = DibRowBytes(static_cast<uint64_t>(width), bits);
  const uint64_t mask_stride = DibRowBytes(static_cast<uint64_t>(width), 1);
  const uint64_t pixels = header_size + 4 * colours;
  const uint64_t mask = pixels + colour_stride * static_cast<uint64_t>(height);
  if (mask > entry.size() || mask_stride * static_cast<uint64_t>(height) > entry.size() - mask) return decoded;
  QImage image = decoded.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    const uint64_t from_bottom = static_cast<uint64_t>(image.height() - 1 - y);
    const uint8_t* colour = entry.data() + pixels + colour_stride * from_bottom;
    const uint8_t* mask_row = entry.data() + mask + mask_stride * from_bottom;
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (bits == 32 && colour[4 * x + 3] != 0) return decoded;  // it has an alpha channel after all
      const bool transparent = (mask_row[x / 8] & (0x80 >> (x % 8))) != 0;
      const QRgb opaque = bits == 32 ? qRgb(colour[4 * x + 2], colour[4 * x + 1], colour[4 * x]) : row[x] | 0xFF000000u;
      row[x] = transparent ? qRgba(0, 0, 0, 0) : opaque;
    }
  }
  return image;
}

std::span<const uint8_t> EntryData(std::span<const uint8_t> file, std::size_t index) {
  const std::size_t entry = kDirectoryHeaderSize + kEntrySize * index;
  return file.subspan(ReadU32(file, entry + 12), ReadU32(file, entry + 8));
}

// The size an entry's own header gives (a PNG's IHDR chunk, a bitmap's information
// header of double height); the directory's size bytes are not trusted. 0 when the
// entry has neither.
int64_t EntryArea(std::span<const uint8_t> data) {
  const auto big_endian = [data](std::size_t at) {
    return int64_t{data[at]} << 24 | int64_t{data[at + 1]} << 16 | int64_t{data[at + 2]} << 8 | data[at + 3];
  };
  if (IsPng(data)) return data.size() >= 24 ? big_endian(16) * big_endian(20) : 0;
  if (data.size() < 40) return 0;
  const int64_t width = ReadI32(data, 4), height = ReadI32(data, 8) / 2;
  return width > 0 && height > 0 ? width * height : 0;
}

// The entry with the largest image, the first of equals. Only that one is decoded: a
// file may list the same large image thousands of times.
std::size_t LargestEntry(std::span<const uint8_t> file) {
  const std::size_t count = ReadU16(file, 4);
  std::size_t largest = 0;
  int64_t largest_area = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const int64_t area = EntryArea(EntryData(file, i));
    if (area > largest_area) {
      largest = i;
      largest_area = area;
    }
  }
  return largest;
}

QImage DecodeEntry(std::span<const uint8_t> file, std::size_t index) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
  QBuffer device;
  device.setData(bytes);
  device.open(QIODevice::ReadOnly);
  QImageReader reader(&device, "ico");
  const std::string name = "icon image " + std::to_string(index + 1);
  if (reader.imageCount() != ReadU16(file, 4)) {
    Fail("Cannot decode icon: " + (reader.imageCount() <= 0 ? reader.errorString().toStdString()
                                                            : std::string("the reader finds another image count")));
  }
  if (!reader.jumpToImage(static_cast<int>(index))) Fail("Cannot find " + name);
  const QImage decoded = reader.read();
  if (decoded.isNull()) Fail("Cannot decode " + name + ": " + reader.errorString().toStdString());
  return WithMask(decoded, EntryData(file, index));
}

}  // namespace

std::unique_ptr<TGraphic> LoadIconGraphic(std::span<const uint8_t> file) {
  CheckDirectory(file);
  return std::make_unique<TIcon>(PixelsFromImage(DecodeEntry(file, LargestEntry(file))));
}

}  // namespace mosaic
