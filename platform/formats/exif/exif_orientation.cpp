#include "platform/formats/exif/exif_orientation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace mosaic {
namespace {

constexpr std::array<uint8_t, 6> kExifPrefix{'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr std::size_t kEntrySize = 12;

// Reads the TIFF structure's 16- and 32-bit values in its own byte order; the caller
// checks that the bytes lie inside the block.
class TiffBytes {
 public:
  TiffBytes(std::span<const uint8_t> bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}
  std::size_t Size() const { return bytes_.size(); }
  uint16_t U16(std::size_t at) const {
    const unsigned first = bytes_[at], second = bytes_[at + 1];
    return static_cast<uint16_t>(big_endian_ ? first << 8 | second : second << 8 | first);
  }
  uint32_t U32(std::size_t at) const {
    const uint32_t first = U16(at), second = U16(at + 2);
    return big_endian_ ? first << 16 | second : second << 16 | first;
  }
  // True when `count` bytes from `at` lie inside the block, without overflow.
  bool Holds(uint64_t at, uint64_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }

 private:
  std::span<const uint8_t> bytes_;
  bool big_endian_;
};

std::span<const uint8_t> WithoutPrefix(std::span<const uint8_t> exif) {
  if (exif.size() >= kExifPrefix.size() && std::equal(kExifPrefix.begin(), kExifPrefix.end(), exif.begin())) {
    return exif.subspan(kExifPrefix.size());
  }
  return exif;
}

// Where IFD0's Orientation entry keeps its value: its first SHORT entry of tag 0x0112
// with a count of at least 1.
struct OrientationValue {
  std::size_t at = 0;  // from the TIFF header
  uint16_t value = 0;
  bool big_endian = false;
};

std::optional<OrientationValue> FindOrientation(std::span<const uint8_t> tiff) {
  if (tiff.size() < 8) return std::nullopt;
  bool big_endian = false;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    big_endian = false;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    big_endian = true;
  } else {
    return std::nullopt;
  }
  const TiffBytes bytes(tiff, big_endian);
  if (bytes.U16(2) != 42) return std::nullopt;
  const uint32_t directory = bytes.U32(4);
  if (!bytes.Holds(directory, 2)) return std::nullopt;
  // A directory that claims more entries than the block holds is read as far as its
  // entries lie inside the block: some writers cut a block short after IFD0's first tags.
  const uint64_t claimed = bytes.U16(directory);
  const uint64_t fitting = (bytes.Size() - directory - 2) / kEntrySize;
  const uint64_t entries = std::min(claimed, fitting);
  for (uint64_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + i * kEntrySize;
    if (bytes.U16(entry) != kOrientationTag) continue;
    // One SHORT, held in the first two bytes of the entry's value field.
    if (bytes.U16(entry + 2) != kShortType || bytes.U32(entry + 4) < 1) return std::nullopt;
    return OrientationValue{entry + 8, bytes.U16(entry + 8), big_endian};
  }
  return std::nullopt;
}

}  // namespace

int ExifOrientation(std::span<const uint8_t> exif) {
  const std::optional<OrientationValue> found = FindOrientation(WithoutPrefix(exif));
  return found && found->value >= 1 && found->value <= 8 ? found->value : 1;
}

bool MarkExifUpright(std::span<uint8_t> exif) {
  const std::span<uint8_t> tiff = exif.subspan(exif.size() - WithoutPrefix(exif).size());
  const std::optional<OrientationValue> found = FindOrientation(tiff);
  if (!found || found->value == 1) return false;
  tiff[found->at] = found->big_endian ? 0 : 1;
  tiff[found->at + 1] = found->big_endian ? 1 : 0;
  return true;
}

}  // namespace mosaic
