#include "platform/formats/bmp/bmp_writer.h"

#include <array>

#include "platform/base/byte_order.h"
#include "platform/graphics/dib_row.h"
#include "platform/system/file_replacer.h"

namespace mosaic {

namespace {

constexpr std::size_t kHeadersSize = 14 + 40;

std::size_t PaddedStride(const PixelView& pixels) {
  return static_cast<std::size_t>(DibRowBytes(static_cast<uint64_t>(pixels.width), 24));
}

std::size_t ImageSize(const PixelView& pixels) {
  return PaddedStride(pixels) * static_cast<std::size_t>(pixels.height);
}

// Writes little-endian fields one after another.
class HeaderWriter {
 public:
  explicit HeaderWriter(std::array<uint8_t, kHeadersSize>& out) : out_(out) {}
  void U16(uint16_t value) {
    WriteU16(out_, at_, value);
    at_ += 2;
  }
  void U32(uint32_t value) {
    WriteU32(out_, at_, value);
    at_ += 4;
  }

 private:
  std::array<uint8_t, kHeadersSize>& out_;
  std::size_t at_ = 2;  // after "BM"
};

// The sizes fit the 32-bit fields: a picture holds at most kMaxPictureBytes (3 GiB)
// and the row padding adds under 4 bytes a row.
std::array<uint8_t, kHeadersSize> Headers(const PixelView& pixels) {
  std::array<uint8_t, kHeadersSize> out{'B', 'M'};
  const auto image_size = static_cast<uint32_t>(ImageSize(pixels));
  HeaderWriter put(out);
  put.U32(static_cast<uint32_t>(kHeadersSize) + image_size);
  put.U32(0);  // two reserved words
  put.U32(kHeadersSize);

  put.U32(40);
  put.U32(static_cast<uint32_t>(pixels.width));
  put.U32(static_cast<uint32_t>(pixels.height));
  put.U16(1);   // planes
  put.U16(24);  // bits per pixel
  put.U32(0);   // no compression
  put.U32(image_size);
  put.U32(0);  // horizontal resolution
  put.U32(0);  // vertical resolution
  put.U32(0);  // colours used
  put.U32(0);  // important colours
  return out;
}

}  // namespace

std::size_t Bmp24FileSize(const PixelView& pixels) { return kHeadersSize + ImageSize(pixels); }

void EmitBmp24(const PixelView& pixels, const std::function<void(std::span<const uint8_t>)>& sink) {
  const std::array<uint8_t, kHeadersSize> headers = Headers(pixels);
  sink(headers);
  // Rows go bottom-up; the layouts agree otherwise, so each row is one piece.
  constexpr std::array<uint8_t, 3> kPadding{};
  const std::size_t row_bytes = pixels.RowBytes();
  const std::span<const uint8_t> padding(kPadding.data(), PaddedStride(pixels) - row_bytes);
  for (int32_t y = pixels.height - 1; y >= 0; --y) {
    sink(std::span<const uint8_t>(pixels.Row(y), row_bytes));
    if (!padding.empty()) sink(padding);
  }
}

// The file is streamed from the pixels in chunks: a large picture never has a second
// full copy in memory.
void WriteBmp24File(const PixelView& pixels, const std::string& path) {
  FileReplacer file(path, Bmp24FileSize(pixels));
  EmitBmp24(pixels, [&file](std::span<const uint8_t> piece) { file.Write(piece); });
  file.Commit();
}

}  // namespace mosaic
