/*
 * Checks the 24-bit BMP encoder in two ways. Two tiny pictures are compared byte for byte with a
 * header and pixel rows written out by hand, which pins the row order and the padding. A range of
 * other sizes is filled with a generated pattern, encoded, checked for length and size field, then
 * decoded by Qt and compared with the source pixels, so the encoder is also judged by an
 * independent reader.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/formats/bmp/bmp_writer.h"
#include "support/bmp_bytes.h"
#include "support/qt_reference_reader.h"

using namespace mosaic;

namespace {

// A picture whose pixel (x, y) is blue x, green y, red x + y (+ a bias, never zero).
std::shared_ptr<PixelBuffer> Gradient(int32_t width, int32_t height) {
  auto pixels = PixelBuffer::Allocate(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = pixels->Row(y) + 3 * x;
      // The casts keep the low eight bits, so values wrap in wide pictures: column 37 gives 37 * 7
      // + 1 = 260, stored as 4.
      p[0] = static_cast<uint8_t>(x * 7 + 1);
      p[1] = static_cast<uint8_t>(y * 13 + 2);
      p[2] = static_cast<uint8_t>(x + y + 3);
    }
  }
  return pixels;
}

// Each argument fills only the lowest byte of a little-endian field, so the expected file must
// stay below 256 bytes.
std::vector<uint8_t> Header(uint8_t file_size, uint8_t width, uint8_t height, uint8_t image_size) {
  return {'B', 'M', file_size, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,           // file header
          40, 0, 0, 0, width, 0, 0, 0, height, 0, 0, 0, 1, 0, 24, 0,      // size, w, h, planes, bits
          0, 0, 0, 0, image_size, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,       // compression, image size, resolution
          0, 0, 0, 0, 0, 0, 0, 0};                                        // colours used, important
}

TEST(BmpWriter, OnePixelByteForByte) {
  auto pixels = PixelBuffer::Allocate(1, 1);
  pixels->Row(0)[0] = 0x11;  // blue
  pixels->Row(0)[1] = 0x22;  // green
  pixels->Row(0)[2] = 0x33;  // red
  std::vector<uint8_t> expected = Header(58, 1, 1, 4);
  expected.insert(expected.end(), {0x11, 0x22, 0x33, 0x00});
  EXPECT_EQ(EncodeBmp24(*pixels), expected);
}

TEST(BmpWriter, ThreeByTwoRowsBottomUpPaddedToFourBytes) {
  auto pixels = PixelBuffer::Allocate(3, 2);
  const uint8_t top[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const uint8_t bottom[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
  std::copy(top, top + 9, pixels->Row(0));
  std::copy(bottom, bottom + 9, pixels->Row(1));
  // 9 bytes a row padded to 12; 2 rows = 24 bytes; file 54 + 24 = 78.
  std::vector<uint8_t> expected = Header(78, 3, 2, 24);
  expected.insert(expected.end(), {10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0});
  expected.insert(expected.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});
  EXPECT_EQ(EncodeBmp24(*pixels), expected);
}

class BmpWriterSizes : public testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(BmpWriterSizes, QtReadsTheSamePixels) {
  const auto [width, height] = GetParam();
  const auto pixels = Gradient(width, height);
  const std::vector<uint8_t> bytes = EncodeBmp24(*pixels);
  // Rounds the row up to a multiple of four: width 5 gives 15 bytes, and (15 + 3) / 4 * 4 = 16.
  const std::size_t padded_row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  ASSERT_EQ(bytes.size(), 54 + padded_row * height);
  EXPECT_EQ(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24, static_cast<int>(bytes.size()));
  const QImage image = QtDecode(bytes, "bmp");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(CompareWithQt(image, *pixels), "");
}

// The padding equals the width modulo 4; these widths cover 0 (4, 100), 1 (1, 5, 201), 2 (2) and 3
// (7).
INSTANTIATE_TEST_SUITE_P(Sizes, BmpWriterSizes,
                         testing::Values(std::pair{1, 5}, std::pair{2, 3}, std::pair{4, 4}, std::pair{5, 1},
                                         std::pair{7, 9}, std::pair{100, 80}, std::pair{201, 3}));

}  // namespace
