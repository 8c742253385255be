/*
 * Checks the 24-bit BMP encoder from three sides: tiny files spelled out byte by byte, larger ones
 * decoded by Qt and compared with their source pixels, and other pixel layouts compared with the
 * encoding of their converted rows. EncodeBmp24 on a BGR buffer is the reference for the later
 * tests, which send the same rows through EmitBmp24 and kBmp24InBands and expect identical bytes.
 * A picture with transparency has to be refused with nothing left on disk.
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
  // Each channel grows by its own steps, so swapped channels, rows or columns show up in a
  // comparison. The casts keep the low byte: blue is 253 at x = 36 and 260 - 256 = 4 at x = 37.
  auto pixels = PixelBuffer::Allocate(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = pixels->Row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 7 + 1);
      p[1] = static_cast<uint8_t>(y * 13 + 2);
      p[2] = static_cast<uint8_t>(x + y + 3);
    }
  }
  return pixels;
}

// Fields are little-endian and only their low byte can be set, so this fits files of at most 255
// bytes. The 54 is where the pixels start: 14 bytes of file header and 40 of info header.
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
  // Three bytes of pixel and one zero, since a row takes a multiple of four bytes: 54 + 4 = 58.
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
  // The bottom row comes first because a positive height in the header means rows stored from the
  // bottom up.
  expected.insert(expected.end(), {10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0});
  expected.insert(expected.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});
  EXPECT_EQ(EncodeBmp24(*pixels), expected);
}

class BmpWriterSizes : public testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(BmpWriterSizes, QtReadsTheSamePixels) {
  const auto [width, height] = GetParam();
  const auto pixels = Gradient(width, height);
  const std::vector<uint8_t> bytes = EncodeBmp24(*pixels);
  // Rounds up to a multiple of four: width 5 gives (15 + 3) / 4 * 4 = 16, width 4 stays at 12.
  const std::size_t padded_row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  ASSERT_EQ(bytes.size(), 54 + padded_row * height);
  // Puts the little-endian size field together again. These files outgrow one byte: 201 x 3 makes
  // 54 + 3 * 604 = 1866.
  EXPECT_EQ(bytes[2] | bytes[3] << 8 | bytes[4] << 16 | bytes[5] << 24, static_cast<int>(bytes.size()));
  const QImage image = QtDecode(bytes, "bmp");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(CompareWithQt(image, *pixels), "");
}

// The widths need every possible padding: none for 4 and 100, one byte for 1, 5 and 201, two for
// 2, three for 7.
INSTANTIATE_TEST_SUITE_P(Sizes, BmpWriterSizes,
                         testing::Values(std::pair{1, 5}, std::pair{2, 3}, std::pair{4, 4}, std::pair{5, 1},
                                         std::pair{7, 9}, std::pair{100, 80}, std::pair{201, 3}));

}  // namespace

#include <string>

#include "platform/base/errors.h"
#include "platform/formats/file_in_bands.h"
#include "platform/graphics/pixel_conversion.h"
#include "support/layout_source.h"
#include "support/temp_folder.h"

namespace {

using mosaic::test::LayoutSource;

// Owns the memory that a PixelView points into, so it has to outlive the view.
struct Rows {
  std::vector<uint8_t> bytes;
  std::size_t stride = 0;
};

Rows ReadAll(RowSource& source) {
  Rows rows{std::vector<uint8_t>(source.Stride() * static_cast<std::size_t>(source.Height())), source.Stride()};
  source.Read(0, source.Height(), rows.bytes.data(), rows.stride);
  return rows;
}

// Pixels in another layout without transparency (grey of 16 bits, RGB, an opaque
// palette) make the file of their conversion into kBgr8, written whole or in bands in
// any order.
TEST(BmpWriter, ConvertsOtherLayoutsRowByRow) {
  Palette opaque;
  // Alpha 255 in each entry keeps the palette free of transparency, which the writer would refuse.
  for (int i = 0; i < 5; ++i) opaque.push_back({static_cast<uint8_t>(i * 50), 7, static_cast<uint8_t>(255 - i), 255});
  PixelLayout palette{PixelChannels::kPalette, 8, nullptr};
  palette.palette = std::make_shared<const Palette>(opaque);
  for (const PixelLayout& layout : {PixelLayout{PixelChannels::kGrey, 16, nullptr}, PixelLayout{PixelChannels::kRgb, 8, nullptr}, palette}) {
    LayoutSource source(13, 9, layout, true, 2);
    const Rows rows = ReadAll(source);
    const PixelView view{rows.bytes.data(), rows.stride, 13, 9, &source.Layout(), nullptr};
    const std::shared_ptr<PixelBuffer> filled = PixelBuffer::Filled(13, 9, 0);
    PixelBuffer& bgr = *filled;
    // Builds the reference: rows converted here first, then encoded as plain BGR.
    for (int32_t y = 0; y < 9; ++y) ConvertRow(layout, kBgr8, view.Row(y), 13, bgr.Row(y));
    const std::vector<uint8_t> expected = EncodeBmp24(bgr);

    std::vector<uint8_t> emitted;
    // Only the joined bytes count; how the writer splits them into pieces is left open.
    EmitBmp24(view, [&](std::span<const uint8_t> piece) { emitted.insert(emitted.end(), piece.begin(), piece.end()); });
    EXPECT_EQ(emitted, expected) << static_cast<int>(layout.channels);

    TempFolder folder;
    const std::string path = folder.Path() + "/banded.bmp";
    const std::unique_ptr<FileInBands> file = kBmp24InBands.open(path, 13, 9);
    // Rows 4 to 8 go in before rows 0 to 3. The second argument is the band's top row in the whole
    // picture, and the two bands together cover all 9 rows.
    file->WriteBand(view.Part(0, 4, 13, 5), 4);
    file->WriteBand(view.Part(0, 0, 13, 4), 0);
    file->Commit();
    const std::vector<unsigned char> banded = FileBytes(path);
    EXPECT_EQ(std::vector<uint8_t>(banded.begin(), banded.end()), expected) << static_cast<int>(layout.channels);
  }
}

TEST(BmpWriter, RefusesTransparentPixels) {
  LayoutSource source(4, 4, {PixelChannels::kRgba, 8, nullptr}, true);
  const Rows rows = ReadAll(source);
  const PixelView view{rows.bytes.data(), rows.stride, 4, 4, &source.Layout(), nullptr};
  TempFolder folder;
  EXPECT_THROW(WriteBmp24File(view, folder.Path() + "/x.bmp"), EConvertError);
  // An empty folder rules out a half-written temporary file as well as the target.
  EXPECT_TRUE(folder.Entries().empty());
}

}  // namespace
