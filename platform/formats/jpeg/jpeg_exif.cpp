#include "platform/formats/jpeg/jpeg_exif.h"

#include <cstddef>
#include <cstring>

#include "platform/formats/exif/exif_orientation.h"

namespace mosaic {

namespace {

constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kApp1 = 0xE1;

// Markers that stand alone, without a length: TEM and the restart markers.
bool StandsAlone(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// The offset and size of the block's payload in `file`, or size 0.
struct Found {
  std::size_t at = 0;
  std::size_t size = 0;
};

Found FindExif(std::span<const uint8_t> file) {
  if (file.size() < 2 || file[0] != 0xFF || file[1] != kStartOfImage) return {};
  std::size_t at = 2;
  while (at < file.size()) {
    if (file[at] != 0xFF) return {};
    // Any number of 0xFF fill bytes may come before a marker's code.
    while (at < file.size() && file[at] == 0xFF) ++at;
    if (at >= file.size()) return {};
    const uint8_t marker = file[at++];
    if (marker == kStartOfScan || marker == kEndOfImage) return {};
    if (StandsAlone(marker)) continue;
    if (file.size() - at < 2) return {};
    const std::size_t length = std::size_t{file[at]} << 8 | file[at + 1];
    if (length < 2 || length > file.size() - at) return {};
    if (marker == kApp1 && length - 2 >= 6 && std::memcmp(file.data() + at + 2, "Exif\0\0", 6) == 0) {
      return {at + 2, length - 2};
    }
    at += length;
  }
  return {};
}

}  // namespace

std::span<const uint8_t> JpegExifBlock(std::span<const uint8_t> file) {
  const Found found = FindExif(file);
  return file.subspan(found.at, found.size);
}

std::span<uint8_t> JpegExifBlock(std::span<uint8_t> file) {
  const Found found = FindExif(file);
  return file.subspan(found.at, found.size);
}

int JpegOrientation(std::span<const uint8_t> file) { return ExifOrientation(JpegExifBlock(file)); }

}  // namespace mosaic
