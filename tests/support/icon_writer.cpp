/*
 * Writes an icon file from Qt images: a 6-byte header, a 16-byte directory record per entry, then
 * the image data. WriteIcon encodes each entry first, through PngEntry or BitmapEntry, because the
 * directory must state sizes and offsets that are known only after encoding. The data follows in
 * directory order, which the running offset relies on.
 */
#include "support/icon_writer.h"

#include <QBuffer>
#include <QByteArray>

#include "support/byte_writer.h"

namespace mosaic {

namespace {

// The entry's image data: a BITMAPINFOHEADER of double height (colour then mask),
// bottom-up colour rows padded to 4 bytes and a 1-bit mask that is set where the
// pixel is transparent.
std::vector<uint8_t> BitmapEntry(const QImage& source, IconStorage storage) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int32_t w = image.width(), h = image.height();
  const uint16_t bits = storage == IconStorage::kBitmap24 ? 24 : 32;
  // Rows are counted in bits and rounded up to whole 32-bit units: for w = 5 at 24 bits, (120 +
  // 31) / 32 * 4 = 16 bytes. The mask row below takes (5 + 31) / 32 * 4 = 4 bytes.
  const int32_t colour_stride = (w * bits + 31) / 32 * 4;
  const int32_t mask_stride = (w + 31) / 32 * 4;
  ByteWriter out;
  out.U32(40);
  out.I32(w);
  out.I32(2 * h);
  out.U16(1);  // planes
  out.U16(bits);
  out.U32(0);  // uncompressed
  out.U32(static_cast<uint32_t>((colour_stride + mask_stride) * h));
  for (int i = 0; i < 4; ++i) out.U32(0);
  for (int32_t y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < w; ++x) {
      const QRgb p = image.pixel(x, y);
      row.insert(row.end(),
                 {static_cast<uint8_t>(qBlue(p)), static_cast<uint8_t>(qGreen(p)), static_cast<uint8_t>(qRed(p))});
      // The fourth byte carries the real alpha for kBitmap32 alone; another 32-bit storage gets 0
      // there, which leaves transparency to the mask.
      if (bits == 32) row.push_back(storage == IconStorage::kBitmap32 ? static_cast<uint8_t>(qAlpha(p)) : 0);
    }
    // Fills the row with zeros up to the stride, so the data length matches the size given in the
    // header.
    row.resize(static_cast<std::size_t>(colour_stride), 0);
    out.Bytes(row);
  }
  for (int32_t y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<std::size_t>(mask_stride), 0);
    for (int32_t x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Partly transparent
      // pixels count as opaque here, as the bit needs an alpha of exactly 0.
      if (qAlpha(image.pixel(x, y)) == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    out.Bytes(row);
  }
  return out.Take();
}

std::vector<uint8_t> PngEntry(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

}  // namespace

std::vector<uint8_t> WriteIcon(const std::vector<IconEntry>& entries) {
  std::vector<std::vector<uint8_t>> data;
  for (const IconEntry& entry : entries)
    data.push_back(entry.storage == IconStorage::kPng ? PngEntry(entry.image)
                                                      : BitmapEntry(entry.image, entry.storage));
  ByteWriter out;
  out.U16(0);
  out.U16(1);  // icon
  out.U16(static_cast<uint16_t>(entries.size()));
  // The first image starts right after the directory: with two entries that is 6 + 32 = 38, and
  // the second starts at 38 plus the size of the first.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const QImage& image = entries[i].image;
    out.U8(static_cast<uint8_t>(image.width() >= 256 ? 0 : image.width()));  // 0 stands for 256
    out.U8(static_cast<uint8_t>(image.height() >= 256 ? 0 : image.height()));
    out.U8(0);  // not a palette image
    out.U8(0);
    out.U16(1);
    out.U16(entries[i].storage == IconStorage::kBitmap24 ? 24 : 32);
    out.U32(static_cast<uint32_t>(data[i].size()));
    out.U32(offset);
    offset += static_cast<uint32_t>(data[i].size());
  }
  for (const auto& bytes : data) out.Bytes(bytes);
  return out.Take();
}

}  // namespace mosaic
