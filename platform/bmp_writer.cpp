#include <array>

#include "bmp_codec.h"

namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

}  // namespace

// The sizes fit the 32-bit fields: a picture holds at most kMaxPictureBytes (3 GiB)
// and the row padding adds under 4 bytes a row.
std::vector<uint8_t> EncodeBmp24(const PixelBuffer& pixels) {
  constexpr uint32_t kHeadersSize = 14 + 40;
  const std::size_t stride = pixels.Stride();
  const std::size_t padded = (stride + 3) & ~std::size_t{3};
  const std::size_t image_size = padded * static_cast<std::size_t>(pixels.height);

  std::vector<uint8_t> out;
  out.reserve(kHeadersSize + image_size);
  out.push_back('B');
  out.push_back('M');
  PutU32(out, static_cast<uint32_t>(kHeadersSize + image_size));
  PutU32(out, 0);  // two reserved words
  PutU32(out, kHeadersSize);

  PutU32(out, 40);
  PutU32(out, static_cast<uint32_t>(pixels.width));
  PutU32(out, static_cast<uint32_t>(pixels.height));
  PutU16(out, 1);   // planes
  PutU16(out, 24);  // bits per pixel
  PutU32(out, 0);   // no compression
  PutU32(out, static_cast<uint32_t>(image_size));
  PutU32(out, 0);  // horizontal resolution
  PutU32(out, 0);  // vertical resolution
  PutU32(out, 0);  // colours used
  PutU32(out, 0);  // important colours

  // Rows go bottom-up; the layouts agree otherwise, so each row is one copy.
  constexpr std::array<uint8_t, 3> kPadding{};
  for (int32_t y = pixels.height - 1; y >= 0; --y) {
    const uint8_t* row = pixels.Row(y);
    out.insert(out.end(), row, row + stride);
    out.insert(out.end(), kPadding.begin(), kPadding.begin() + static_cast<std::ptrdiff_t>(padded - stride));
  }
  return out;
}
