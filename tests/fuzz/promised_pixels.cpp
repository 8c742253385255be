#include "promised_pixels.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/byte_order.h"

namespace mosaic {

namespace {

using Bytes = std::span<const uint8_t>;

uint32_t BigU16(Bytes b, std::size_t at) { return b[at] << 8 | b[at + 1]; }
uint32_t BigU32(Bytes b, std::size_t at) { return BigU16(b, at) << 16 | BigU16(b, at + 2); }

// Each side is capped at 2^31, so that the product never overflows.
int64_t Area(int64_t width, int64_t height) {
  constexpr int64_t kCap = int64_t{1} << 31;
  return std::min<int64_t>(std::llabs(width), kCap) * std::min<int64_t>(std::llabs(height), kCap);
}

// A BITMAPINFOHEADER (or the 12-byte OS/2 header) at `at`, as in a BMP file or an icon.
int64_t InfoHeaderPixels(Bytes b, std::size_t at) {
  if (b.size() < at + 12) return 0;
  if (ReadU32(b, at) == 12) return Area(ReadU16(b, at + 4), ReadU16(b, at + 6));
  return Area(ReadI32(b, at + 4), ReadI32(b, at + 8));
}

// The width and height of every frame header (SOF0 ... SOF15 but DHT, JPG and DAC)
// anywhere in the file: libjpeg reads the first, the others may follow damage.
int64_t JpegPixels(Bytes b) {
  int64_t most = 0;
  for (std::size_t i = 0; i + 9 <= b.size(); ++i) {
    if (b[i] != 0xFF || b[i + 1] < 0xC0 || b[i + 1] > 0xCF) continue;
    if (b[i + 1] == 0xC4 || b[i + 1] == 0xC8 || b[i + 1] == 0xCC) continue;
    most = std::max(most, Area(BigU16(b, i + 7), BigU16(b, i + 5)));
  }
  return most;
}

// Every directory entry's image: a PNG's IHDR or a BMP information header.
int64_t IconPixels(Bytes b) {
  if (b.size() < 6) return 0;
  int64_t most = 0;
  const uint32_t count = ReadU16(b, 4);
  for (uint32_t i = 0; i < count && 6 + 16 * (i + 1) <= b.size(); ++i) {
    const std::size_t entry = 6 + 16 * i;
    most = std::max(most, Area(b[entry] == 0 ? 256 : b[entry], b[entry + 1] == 0 ? 256 : b[entry + 1]));
    const std::size_t at = ReadU32(b, entry + 12);
    if (at >= b.size()) continue;
    if (b.size() >= at + 24 && b[at] == 0x89 && b[at + 1] == 'P') {
      most = std::max(most, Area(BigU32(b, at + 16), BigU32(b, at + 20)));
    } else {
      most = std::max(most, InfoHeaderPixels(b, at));
    }
  }
  return most;
}

}  // namespace

int64_t PromisedPixels(std::string_view extension, std::span<const uint8_t> file) {
  if (extension == "bmp") return InfoHeaderPixels(file, 14);
  if (extension == "jpg") return JpegPixels(file);
  if (extension == "ico") return IconPixels(file);
  return 0;
}

}  // namespace mosaic
