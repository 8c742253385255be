/*
 * Checks the 16-bit and 32-bit little-endian readers and writers on byte vectors: by exact layout,
 * by round trip and by reading fields out of a fixed run of bytes.
 */
#include "platform/base/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace mosaic;

namespace {

// The least significant byte first, at any offset, and nothing outside the field.
TEST(ByteOrder, WritesLittleEndianFieldsInPlace) {
  // The filler left at 0, 5 and 8 borders both fields, so a write that is too wide or misplaced
  // shows.
  std::vector<uint8_t> bytes(9, 0xEE);
  WriteU32(bytes, 1, 0x12345678);
  WriteU16(bytes, 6, 0xABCD);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xEE, 0x78, 0x56, 0x34, 0x12, 0xEE, 0xCD, 0xAB, 0xEE}));
}

TEST(ByteOrder, ReadsWhatItWrites) {
  std::vector<uint8_t> bytes(8);
  for (uint32_t value : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 0x01020304u}) {
    WriteU32(bytes, 3, value);
    EXPECT_EQ(ReadU32(bytes, 3), value);
    EXPECT_EQ(ReadI32(bytes, 3), static_cast<int32_t>(value));
  }
  // One bit pattern, two readings: 65534 unsigned, and 65534 - 65536 = -2 signed.
  WriteU16(bytes, 0, 0xFFFE);
  EXPECT_EQ(ReadU16(bytes, 0), 0xFFFE);
  EXPECT_EQ(ReadI16(bytes, 0), -2);
}

TEST(ByteOrder, ReadsFieldsOfAFile) {
  const std::vector<uint8_t> file = {'B', 'M', 0x36, 0x10, 0x0E, 0x00, 0xFF, 0x7F, 0x00, 0x80};
  EXPECT_EQ(ReadU16(file, 0), 0x4D42);
  EXPECT_EQ(ReadU32(file, 2), 0x000E1036u);
  EXPECT_EQ(ReadI16(file, 6), 32767);
  EXPECT_EQ(ReadI16(file, 8), -32768);
}

}  // namespace
