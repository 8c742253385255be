// Little-endian byte output for the sample-file writers of the tests, and overwriting
// values in bytes already made (sizes known only at the end, damaged variants).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mosaic {

inline void PatchU16(std::vector<uint8_t>& bytes, std::size_t at, uint16_t v) {
  bytes[at] = static_cast<uint8_t>(v);
  bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PatchU32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t v) {
  PatchU16(bytes, at, static_cast<uint16_t>(v));
  PatchU16(bytes, at + 2, static_cast<uint16_t>(v >> 16));
}

class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }

  // Overwrites a 16- or 32-bit value written earlier.
  void PatchU16(std::size_t at, uint16_t v) { mosaic::PatchU16(bytes_, at, v); }
  void PatchU32(std::size_t at, uint32_t v) { mosaic::PatchU32(bytes_, at, v); }

  std::size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace mosaic
