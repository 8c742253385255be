// Little-endian reads from a file in memory, and writes into one being made. The caller
// has checked that the bytes read or written lie inside the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mosaic {

inline uint16_t ReadU16(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
inline int16_t ReadI16(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<int16_t>(ReadU16(bytes, at));
}
inline uint32_t ReadU32(std::span<const uint8_t> bytes, std::size_t at) {
  return ReadU16(bytes, at) | uint32_t{ReadU16(bytes, at + 2)} << 16;
}
inline int32_t ReadI32(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<int32_t>(ReadU32(bytes, at));
}

inline void WriteU16(std::span<uint8_t> bytes, std::size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void WriteU32(std::span<uint8_t> bytes, std::size_t at, uint32_t value) {
  WriteU16(bytes, at, static_cast<uint16_t>(value));
  WriteU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace mosaic
