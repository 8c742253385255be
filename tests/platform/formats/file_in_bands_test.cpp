// Files written a band of rows at a time against the same files written whole: BMP
// (bands in any order, here bottom band first) and PNG (top-down), with and without row
// padding, bands of one row and of uneven heights, the descriptor given up between
// bands; nothing at the path before the commit, nothing left without one.
#include "platform/formats/file_in_bands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/formats/bmp/bmp_writer.h"
#include "platform/formats/kinds.h"
#include "platform/formats/png/png_writer.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

struct BandCase {
  const char* name;
  const BandedWriting* writing;
  PictureWriter whole;
  int32_t width;
  int32_t height;
  std::vector<int32_t> band_heights;  // top-down
};

void PrintTo(const BandCase& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> Pixels(int32_t width, int32_t height) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + i / 13);
  return pixels;
}

class FileInBandsTest : public testing::TestWithParam<BandCase> {};

TEST_P(FileInBandsTest, WritesTheFileOfTheWholePicture) {
  const BandCase& c = GetParam();
  const std::vector<uint8_t> pixels = Pixels(c.width, c.height);
  const PixelView view{pixels.data(), static_cast<std::size_t>(c.width) * 3, c.width, c.height};
  TempFolder folder;
  const std::string whole = folder.Path() + "/whole";
  const std::string banded = folder.Path() + "/banded";
  c.whole(view, whole);

  std::vector<int32_t> tops;
  for (int32_t top = 0; const int32_t height : c.band_heights) {
    tops.push_back(top);
    top += height;
  }
  {
    const std::unique_ptr<FileInBands> file = c.writing->open(banded, c.width, c.height);
    for (std::size_t i = 0; i < tops.size(); ++i) {
      // A kind that takes bands in any order gets them bottom-up.
      const std::size_t band = c.writing->any_order ? tops.size() - 1 - i : i;
      file->WriteBand(view.Part(0, tops[band], c.width, c.band_heights[band]), tops[band]);
      file->Park();
      EXPECT_EQ(FolderEntries(folder.Path()).size(), 2u);  // "whole" and the hidden file
    }
    EXPECT_TRUE(FileBytes(banded).empty());
    file->Commit();
  }
  EXPECT_EQ(FileBytes(banded), FileBytes(whole));
  EXPECT_EQ(FolderEntries(folder.Path()), (std::vector<std::string>{"banded", "whole"}));
}

TEST_P(FileInBandsTest, LeavesNothingWithoutACommit) {
  const BandCase& c = GetParam();
  const std::vector<uint8_t> pixels = Pixels(c.width, c.height);
  const PixelView view{pixels.data(), static_cast<std::size_t>(c.width) * 3, c.width, c.height};
  TempFolder folder;
  {
    const std::unique_ptr<FileInBands> file = c.writing->open(folder.Path() + "/banded", c.width, c.height);
    file->WriteBand(view.Part(0, 0, c.width, c.band_heights.front()), 0);
  }
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileInBandsTest,
    testing::Values(BandCase{"BmpPaddedRowsOfOne", &kBmp24InBands, WriteBmp24File, 5, 4, {1, 1, 1, 1}},
                    BandCase{"BmpUnevenBands", &kBmp24InBands, WriteBmp24File, 64, 37, {10, 1, 20, 6}},
                    BandCase{"BmpOneBand", &kBmp24InBands, WriteBmp24File, 7, 3, {3}},
                    BandCase{"PngRowsOfOne", &kPngInBands, WritePngFile, 5, 4, {1, 1, 1, 1}},
                    BandCase{"PngUnevenBands", &kPngInBands, WritePngFile, 300, 211, {100, 1, 70, 40}}),
    [](const testing::TestParamInfo<BandCase>& info) { return info.param.name; });

}  // namespace
