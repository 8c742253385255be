/*
 * Writes pictures as TIFF files and checks them from two sides: the text tiffinfo prints about the
 * file, and the rows and metadata that the project's own TIFF reader gives back. One table of
 * pixel layouts drives the parameterized tests, each turning its row into a layout, filling a
 * sample buffer and wrapping both in a view that points at them, so they must outlive it. Further
 * tests compare a file written band by band with one written whole, and look at what stays in the
 * folder when a file is abandoned or refused.
 */
#include "platform/formats/tiff/tiff_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/tiff/tiff_reader.h"
#include "platform/system/file_reader.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

// What tiffinfo says of the file at `path`.
std::string TiffInfo(const std::string& path) {
  std::string text;
  // The shell's 2>&1 puts tiffinfo's warnings into the same text, which is what lets a test search
  // it for "Warning". Single quotes keep a path with spaces in one piece.
  FILE* pipe = popen(("tiffinfo '" + path + "' 2>&1").c_str(), "r");
  if (pipe == nullptr) return text;
  char chunk[4096];
  // The loop appends exactly the bytes read, so a short last chunk adds nothing stale, and it ends
  // when fread gives 0.
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, got);
  pclose(pipe);
  return text;
}

struct WriterCase {
  const char* name;
  PixelChannels channels;
  uint8_t bits;
  const char* photometric;  // as tiffinfo names it
  // Compared with whether tiffinfo reports unassociated alpha, so a false here demands that the
  // entry is absent.
  bool alpha;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
  // raw bytes.
  friend void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }
};

// The order matters to one test, which takes the palette layout as entry 9. A new row belongs
// after it, or that index has to change too.
const WriterCase kCases[] = {
    {"Bgr8", PixelChannels::kBgr, 8, "RGB color", false},
    {"Rgb8", PixelChannels::kRgb, 8, "RGB color", false},
    {"Rgb16", PixelChannels::kRgb, 16, "RGB color", false},
    {"Rgba8", PixelChannels::kRgba, 8, "RGB color", true},
    {"Rgba16", PixelChannels::kRgba, 16, "RGB color", true},
    {"Grey8", PixelChannels::kGrey, 8, "min-is-black", false},
    {"Grey16", PixelChannels::kGrey, 16, "min-is-black", false},
    {"GreyAlpha8", PixelChannels::kGreyAlpha, 8, "min-is-black", true},
    {"GreyAlpha16", PixelChannels::kGreyAlpha, 16, "min-is-black", true},
    {"Palette8", PixelChannels::kPalette, 8, "palette color", false},
};

PixelLayout LayoutOf(const WriterCase& c) {
  PixelLayout layout{c.channels, c.bits, nullptr};
  if (c.channels == PixelChannels::kPalette) {
    // With 200 entries instead of 256 the palette is shorter than a TIFF colour map, so the
    // read-back test also covers the filled-up rest. Samples draws its indices modulo the same
    // 200, so the two numbers must change together.
    auto palette = std::make_shared<Palette>(200);
    for (std::size_t i = 0; i < palette->size(); ++i) {
      (*palette)[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), 255};
    }
    layout.palette = palette;
  }
  return layout;
}

// Pixels of `layout` that differ in every sample, `padding` bytes past each row (a
// view inside a wider row of tiles); palette indices stay inside the palette.
std::vector<uint8_t> Samples(const PixelLayout& layout, int32_t width, int32_t height, std::size_t padding) {
  const std::size_t stride = static_cast<std::size_t>(width) * layout.BytesPerPixel() + padding;
  // Padding keeps the value 0xEE, so a writer that ran rows together without regard to the stride
  // would put foreign bytes in the file. For Rgb16 at width 37 and padding 5 the stride is 37 * 6
  // + 5 = 227.
  std::vector<uint8_t> bytes(stride * static_cast<std::size_t>(height), 0xEE);
  for (int32_t y = 0; y < height; ++y) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * layout.BytesPerPixel(); ++i) {
      // Unsigned arithmetic wraps, so the products are well defined for every row and column, and
      // the same position gets the same value on each run.
      const uint32_t hash = static_cast<uint32_t>(i) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
      bytes[stride * static_cast<std::size_t>(y) + i] =
          static_cast<uint8_t>(layout.channels == PixelChannels::kPalette ? hash % 200 : hash >> 11);
    }
  }
  return bytes;
}

class TiffWriterCases : public testing::TestWithParam<WriterCase> {};

TEST_P(TiffWriterCases, KeepsTheSamplesAndTheirDepth) {
  const WriterCase& c = GetParam();
  TempFolder folder;
  const PixelLayout layout = LayoutOf(c);
  const int32_t width = 37;
  const int32_t height = 1100;  // several strips
  const std::size_t padding = 5;
  const std::vector<uint8_t> bytes = Samples(layout, width, height, padding);
  // The zero byte inside the profile shows that it is carried by length and not as a C string; the
  // 9 bytes are the count tiffinfo must report.
  const std::vector<uint8_t> profile = {'p', 'r', 'o', 'f', 'i', 'l', 'e', 0, 9};
  const PixelView view{bytes.data(), static_cast<std::size_t>(width) * layout.BytesPerPixel() + padding, width,
                       height, &layout, &profile};
  const std::string path = folder.Path() + "/tile.tif";
  WriteTiffFile(view, path);

  const std::string info = TiffInfo(path);
  EXPECT_NE(info.find("Bits/Sample: " + std::to_string(c.bits)), std::string::npos) << info;
  EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(layout.SampleCount())), std::string::npos) << info;
  EXPECT_NE(info.find(std::string("Photometric Interpretation: ") + c.photometric), std::string::npos) << info;
  EXPECT_EQ(info.find("Extra Samples: 1<unassoc-alpha>") != std::string::npos, c.alpha) << info;
  EXPECT_NE(info.find("ICC Profile: <present>, 9 bytes"), std::string::npos) << info;
  EXPECT_EQ(info.find("Warning"), std::string::npos) << info;

  // Read back, the rows are the view's (blue, green, red written as red, green, blue).
  const std::unique_ptr<RowSource> back = OpenTiffRows(std::make_unique<FileReader>(path));
  // Fatal checks, because the loops below read and compare rows on the strength of these sizes.
  ASSERT_EQ(back->Width(), width);
  ASSERT_EQ(back->Height(), height);
  const bool bgr = c.channels == PixelChannels::kBgr;
  EXPECT_EQ(back->Layout().channels, bgr ? PixelChannels::kRgb : c.channels);
  EXPECT_EQ(back->Layout().bits, c.bits);
  if (c.channels == PixelChannels::kPalette) {
    // A TIFF colour map has an entry for every 8-bit index; those past the palette's are black.
    Palette expected = *layout.palette;
    // Adds 56 opaque black entries after the 200 of the layout.
    expected.resize(256, PaletteEntry{0, 0, 0, 255});
    EXPECT_EQ(*back->Layout().palette, expected);
  }
  EXPECT_EQ(back->ColourProfile(), profile);
  std::vector<uint8_t> rows(view.RowBytes() * static_cast<std::size_t>(height));
  // Rows come back packed, RowBytes apart, while the view's own rows are further apart by the
  // padding; hence the row-by-row comparison.
  back->Read(0, height, rows.data(), view.RowBytes());
  for (int32_t y = 0; y < height; ++y) {
    std::vector<uint8_t> expected(view.Row(y), view.Row(y) + view.RowBytes());
    if (bgr) {
      // Steps of three bytes are whole pixels because the one BGR case has 8 bits per sample.
      for (std::size_t x = 0; x < expected.size(); x += 3) std::swap(expected[x], expected[x + 2]);
    }
    ASSERT_EQ(std::memcmp(rows.data() + view.RowBytes() * static_cast<std::size_t>(y), expected.data(), expected.size()), 0)
        << "row " << y;
  }
}

// The file written in bands of any height is the one written whole, byte for byte.
TEST_P(TiffWriterCases, InBandsIsTheWholeFile) {
  const WriterCase& c = GetParam();
  TempFolder folder;
  const PixelLayout layout = LayoutOf(c);
  const int32_t width = 53;
  const int32_t height = 700;
  const std::vector<uint8_t> bytes = Samples(layout, width, height, 0);
  const PixelView view{bytes.data(), static_cast<std::size_t>(width) * layout.BytesPerPixel(), width, height, &layout};
  WriteTiffFile(view, folder.Path() + "/whole.tif");
  const std::unique_ptr<FileInBands> banded = kTiffInBands.open(folder.Path() + "/banded.tif", width, height);
  // 97 does not divide 700: seven full bands cover 679 rows and the eighth holds the remaining 21,
  // which std::min works out.
  for (int32_t top = 0; top < height; top += 97) {
    banded->WriteBand(view.Part(0, top, width, std::min(97, height - top)), top);
    // Parking after every band makes each later WriteBand continue from a parked file.
    banded->Park();
  }
  EXPECT_EQ(FolderEntries(folder.Path()).size(), 2u);  // whole.tif and the banded file's hidden one
  banded->Commit();
  EXPECT_EQ(FileBytes(folder.Path() + "/banded.tif"), FileBytes(folder.Path() + "/whole.tif"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffWriterCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<WriterCase>& info) { return info.param.name; });

// Letting the banded file go out of scope without Commit must remove it, even though 10 of its 20
// rows were written.
TEST(TiffWriter, AFileGivenUpLeavesNothing) {
  TempFolder folder;
  const PixelLayout layout{PixelChannels::kRgb, 16, nullptr};
  const std::vector<uint8_t> bytes = Samples(layout, 10, 10, 0);
  // 10 pixels of three 16-bit samples make rows of 60 bytes.
  const PixelView view{bytes.data(), 60, 10, 10, &layout};
  {
    const std::unique_ptr<FileInBands> banded = kTiffInBands.open(folder.Path() + "/given-up.tif", 10, 20);
    banded->WriteBand(view, 0);
  }
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());
  // A picture of width 0 and a missing folder both end in the same exception type.
  EXPECT_THROW(WriteTiffFile(PixelView{bytes.data(), 60, 0, 10, &layout}, folder.Path() + "/empty.tif"), EFCreateError);
  EXPECT_THROW(WriteTiffFile(view, folder.Path() + "/no-such-folder/x.tif"), EFCreateError);
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());
}

TEST(TiffWriter, HoldsEveryLayoutButATransparentPalette) {
  for (const WriterCase& c : kCases) EXPECT_TRUE(TiffHolds(LayoutOf(c))) << c.name;
  PixelLayout transparent = LayoutOf(kCases[9]);
  // Works on a copy of the palette in which one entry becomes transparent; that single entry is
  // enough for TiffHolds to say no.
  auto palette = std::make_shared<Palette>(*transparent.palette);
  (*palette)[3].alpha = 0;
  transparent.palette = palette;
  EXPECT_FALSE(TiffHolds(transparent));
}

}  // namespace
