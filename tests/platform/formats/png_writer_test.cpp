/*
 * Checks the PNG writer through its two entry points: EmitPng, which hands pieces of the encoding
 * to a sink, and WritePngFile, which puts them in a file. Noisy supplies the source pixels and a
 * PixelView picks out the part to write. The parameterized test decodes the result with Qt and
 * compares it with both a BMP of the same view and the source pixels. The remaining tests cover
 * the header bytes, refused input, a throwing sink, a missing folder and an existing file.
 */
#include "platform/formats/png/png_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_writer.h"
#include "support/qt_reference_reader.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

// A picture with every channel different and changing in both directions, with noise,
// so that every filter and every byte order mistake shows.
std::shared_ptr<PixelBuffer> Noisy(int32_t width, int32_t height) {
  auto pixels = PixelBuffer::Allocate(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The casts to unsigned make large products wrap, where signed overflow would be undefined.
      const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
      uint8_t* p = pixels->Row(y) + 3 * x;
      // Stored blue first, three bytes to a pixel, each sum cut to its low 8 bits. Pixel (1, 0)
      // has hash 73856093, so its bytes are 7 + 1 + 3 = 11, 0 + 2 = 2 and 1 + 0 + 3 + 38 = 42.
      p[0] = static_cast<uint8_t>(x * 7 + 1 + hash % 5);
      p[1] = static_cast<uint8_t>(y * 13 + 2);
      p[2] = static_cast<uint8_t>(x + y + 3 + hash % 61);
    }
  }
  return pixels;
}

std::vector<uint8_t> EncodePng(const PixelView& pixels) {
  std::vector<uint8_t> bytes;
  EmitPng(pixels, [&](std::span<const uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); });
  return bytes;
}

// The pixels of `view` in a buffer of their own.
PixelBuffer CopyOf(const PixelView& view) {
  auto copy = PixelBuffer::Allocate(view.width, view.height);
  // Goes row by row because the rows of a view into a wider picture are separated by pixels that
  // don't belong to it.
  for (int32_t y = 0; y < view.height; ++y) std::copy_n(view.Row(y), view.RowBytes(), copy->Row(y));
  // The local pointer is the buffer's sole owner, so nobody is left holding the moved-from
  // picture.
  return std::move(*copy);
}

// The rectangle must lie inside the picture. The name becomes part of the test's name, so it has
// to be unique and free of spaces.
struct Fragment {
  const char* name;
  int32_t picture_width, picture_height;  // the picture the fragment lies in
  int32_t x, y, width, height;
};

void PrintTo(const Fragment& fragment, std::ostream* out) { *out << fragment.name; }

class PngFragments : public testing::TestWithParam<Fragment> {};

// Qt's PNG reader, independent of libpng's writer, reads the file written from a view
// into a larger picture as exactly the pixels of the BMP file of the same view.
TEST_P(PngFragments, QtReadsThePixelsOfTheBmpFragment) {
  const Fragment& f = GetParam();
  const auto picture = Noisy(f.picture_width, f.picture_height);
  const PixelView view = PixelView::Of(*picture).Part(f.x, f.y, f.width, f.height);
  TempFolder folder;
  const std::string png = folder.Path() + "/1.png", bmp = folder.Path() + "/1.bmp";
  WritePngFile(view, png);
  WriteBmp24File(view, bmp);
  const std::vector<unsigned char> png_bytes = FileBytes(png);
  // Ties the two entry points together: the file holds the very bytes the sink receives.
  EXPECT_EQ(png_bytes, EncodePng(view));
  const QImage from_png = QtDecode(png_bytes, "png");
  const QImage from_bmp = QtDecode(FileBytes(bmp), "bmp");
  // Qt treats two null images as equal, so the next comparison means something only once this one
  // is known to be decoded.
  ASSERT_FALSE(from_png.isNull());
  EXPECT_EQ(from_png, from_bmp);
  // Compares with the source itself, which would expose a mistake shared by both writers.
  EXPECT_EQ(CompareWithQt(from_png, CopyOf(view)), "");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"1.bmp", "1.png"}));
}

INSTANTIATE_TEST_SUITE_P(Views, PngFragments,
                         testing::Values(Fragment{"OnePixel", 1, 1, 0, 0, 1, 1},
                                         Fragment{"WholeOddPicture", 7, 5, 0, 0, 7, 5},
                                         Fragment{"TileInsideAWiderPicture", 90, 40, 30, 20, 30, 20},
                                         Fragment{"OneColumn", 12, 9, 11, 0, 1, 9},
                                         Fragment{"OneRow", 12, 9, 0, 8, 12, 1},
                                         Fragment{"LargeTile", 1200, 400, 400, 200, 400, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngWriter, WritesTwentyFourBitRgbWithoutInterlace) {
  const auto picture = Noisy(5, 3);
  const std::vector<uint8_t> bytes = EncodePng(PixelView::Of(*picture));
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 33 bytes are the 8 of the signature plus the IHDR chunk: 4 length, 4 type, 13 data and 4
  // checksum. Stopping here keeps the comparisons below within the vector.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), bytes.begin()));
  // IHDR: width 5, height 3, depth 8, colour type 2 (RGB), deflate, filter 0, no interlace.
  const std::vector<uint8_t> header = {'I', 'H', 'D', 'R', 0, 0, 0, 5, 0, 0, 0, 3, 8, 2, 0, 0, 0};
  // Offset 12 skips the signature and the chunk's 4 length bytes.
  EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin() + 12));
}

TEST(PngWriter, AnEmptyPictureIsRefusedAndLeavesNoFile) {
  TempFolder folder;
  const PixelView empty{nullptr, 0, 0, 0};
  try {
    WritePngFile(empty, folder.Path() + "/1.png");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_STREQ(e.what(), "Cannot encode PNG: a picture of 0 × 0 pixels has no pixels to write");
  }
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(PngWriter, TheSinksErrorReachesTheCaller) {
  const auto picture = Noisy(64, 64);
  int pieces = 0;
  EXPECT_THROW(EmitPng(PixelView::Of(*picture),
                       [&](std::span<const uint8_t>) {
                         // Throwing on the second piece stops the encoder in mid-stream, after
                         // output has already been accepted.
                         if (++pieces == 2) throw std::length_error("sink full");
                       }),
               std::length_error);
  // Exactly two calls: the encoding came in more than one piece, and the sink was not called again
  // after it threw.
  EXPECT_EQ(pieces, 2);
}

TEST(PngWriter, AFileInAMissingFolderRaisesAFileCreationError) {
  TempFolder folder;
  const auto picture = Noisy(4, 4);
  EXPECT_THROW(WritePngFile(PixelView::Of(*picture), folder.Path() + "/missing/1.png"), EFCreateError);
  // The missing folder must not have been created along the way.
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(PngWriter, ReplacesAnOlderFileWhole) {
  TempFolder folder;
  const std::string path = folder.Path() + "/1.png";
  WriteTextFile(path, "an older file");
  const auto picture = Noisy(9, 4);
  WritePngFile(PixelView::Of(*picture), path);
  EXPECT_EQ(CompareWithQt(QtDecode(FileBytes(path), "png"), *picture), "");
  // The new file takes the old one's name and no other file stays beside it.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"1.png"});
}

}  // namespace
