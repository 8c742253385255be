// mosaic-cut with TIFF pictures and TIFF fragments: every fragment against
// ImageMagick's crop of the picture, sample for sample at 16 bits, its samples and
// depth as tiffinfo reads them; --page cuts another page of a file of several.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/tiff_files.h"

using namespace mosaic;

namespace {

class CutTiff : public testing::Test {
 protected:
  CutTiff() : work_(root_.Path() + "/work") { std::filesystem::create_directory(work_); }

  ProgramOutcome Run(const std::vector<std::string>& arguments) {
    return RunProgram(MOSAIC_CUT, work_, arguments,
                      {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LC_CTYPE", "LANG=C"});
  }

  // ImageMagick's samples of `file` (a page of it, from 0; a crop of it when `crop` is
  // given) as 16-bit RGBA.
  std::vector<unsigned char> Magick(const std::string& file, int page, const std::string& crop = "") {
    const std::string out = root_.Path() + "/magick.rgba";
    std::vector<std::string> command = {"convert", file + "[" + std::to_string(page) + "]"};
    if (!crop.empty()) command.insert(command.end(), {"-crop", crop, "+repage"});
    command.insert(command.end(), {"-depth", "16", "-endian", "MSB", "rgba:" + out});
    EXPECT_TRUE(RunTool(command));
    return FileBytes(out);
  }

  // Checks that the 3 x 2 fragments of page `page` of `picture` (`width` x `height`)
  // in `folder` are ImageMagick's crops of it, with `samples` samples of `bits` bits.
  void ExpectCrops(const std::string& picture, int page, const std::string& folder, int width, int height,
                   int samples, int bits) {
    const int w = width / 3;
    const int h = height / 2;
    for (int k = 0; k < 6; ++k) {
      const std::string fragment = folder + "/" + std::to_string(k + 1) + ".tif";
      const std::string crop =
          std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(k % 3 * w) + "+" + std::to_string(k / 3 * h);
      EXPECT_EQ(Magick(fragment, 0), Magick(picture, page, crop)) << fragment;
      const std::string info = TiffInfo(fragment);
      EXPECT_NE(info.find("Bits/Sample: " + std::to_string(bits)), std::string::npos) << info;
      EXPECT_NE(info.find("Samples/Pixel: " + std::to_string(samples)), std::string::npos) << info;
    }
  }

  static std::string TiffInfo(const std::string& path) {
    std::string text;
    FILE* pipe = popen(("tiffinfo '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr) return text;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, got);
    pclose(pipe);
    return text;
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
};

TiffPageRecipe Page(int32_t width, int32_t height, uint16_t bits, uint16_t samples, uint16_t photometric) {
  TiffPageRecipe page;
  page.width = width;
  page.height = height;
  page.bits = bits;
  page.samples = samples;
  page.photometric = photometric;
  page.compression = COMPRESSION_ADOBE_DEFLATE;
  page.rows_per_strip = 7;
  page.pixels = TestSamples(page);
  return page;
}

TEST_F(CutTiff, SixteenBitRgbIntoTiffFragmentsIsImageMagicksCrops) {
  TiffFileRecipe file;
  file.pages = {Page(150, 80, 16, 3, PHOTOMETRIC_RGB)};
  file.pages[0].tiled = true;
  file.pages[0].tile_width = 32;
  file.pages[0].tile_height = 16;
  WriteTestTiff(work_ + "/scan.tif", file);
  const ProgramOutcome cut = Run({"-q", "-f", "tiff", "-o", "out", "3", "2", "scan.tif"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_EQ(cut.err, "");
  ExpectCrops(work_ + "/scan.tif", 0, work_ + "/out", 150, 80, 3, 16);
}

TEST_F(CutTiff, GreyAndAlphaStayGreyAndAlphaWithTheirProfile) {
  TiffFileRecipe file;
  file.pages = {Page(90, 40, 8, 2, PHOTOMETRIC_MINISBLACK)};
  file.pages[0].extra = EXTRASAMPLE_UNASSALPHA;
  file.pages[0].icc = std::vector<uint8_t>(300, 7);
  file.big_endian = true;
  WriteTestTiff(work_ + "/mask.tiff", file);
  const ProgramOutcome cut = Run({"-q", "--format=tiff", "-o", "out", "3", "2", "mask.tiff"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  ExpectCrops(work_ + "/mask.tiff", 0, work_ + "/out", 90, 40, 2, 8);
  for (const char* fragment : {"/out/1.tif", "/out/6.tif"}) {
    const std::string info = TiffInfo(work_ + fragment);
    EXPECT_NE(info.find("Extra Samples: 1<unassoc-alpha>"), std::string::npos) << info;
    EXPECT_NE(info.find("ICC Profile: <present>, 300 bytes"), std::string::npos) << info;
  }
}

// A row of tiles larger than the cutting's memory (a fifth of the picture, at least
// 4 MiB: here a row of 5.5 MiB) is read and its tiles written a band of rows at a time.
TEST_F(CutTiff, RowsOfTilesLargerThanTheMemoryAreWrittenInBands) {
  TiffFileRecipe file;
  file.pages = {Page(1200, 1200, 16, 4, PHOTOMETRIC_RGB)};
  file.pages[0].extra = EXTRASAMPLE_UNASSALPHA;
  file.pages[0].compression = COMPRESSION_NONE;
  file.pages[0].rows_per_strip = 64;
  WriteTestTiff(work_ + "/tall.tif", file);
  const ProgramOutcome cut = Run({"-q", "-f", "tiff", "-o", "out", "3", "2", "tall.tif"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  ExpectCrops(work_ + "/tall.tif", 0, work_ + "/out", 1200, 1200, 4, 16);
}

// libtiff's complaint about a damaged file is the one line of the message, nothing
// else on standard error, and no folder is made.
TEST_F(CutTiff, ADamagedFileIsOneLine) {
  TiffFileRecipe file;
  file.pages = {Page(60, 40, 8, 3, PHOTOMETRIC_RGB)};
  file.pages[0].raw_strips.assign(50, 0x5A);
  WriteTestTiff(work_ + "/damaged.tif", file);
  const ProgramOutcome cut = Run({"-q", "-f", "tiff", "-o", "out", "3", "2", "damaged.tif"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.err.rfind("mosaic-cut: damaged.tif: Cannot decode TIFF: ", 0), 0u) << cut.err;
  EXPECT_EQ(std::count(cut.err.begin(), cut.err.end(), '\n'), 1) << cut.err;
  EXPECT_FALSE(std::filesystem::exists(work_ + "/out"));
}

TEST_F(CutTiff, PageTwoOfTwo) {
  TiffFileRecipe file;
  file.pages = {Page(60, 40, 8, 3, PHOTOMETRIC_RGB), Page(120, 60, 16, 1, PHOTOMETRIC_MINISBLACK)};
  WriteTestTiff(work_ + "/pages.tif", file);
  const ProgramOutcome cut = Run({"-q", "-f", "tiff", "--page", "2", "-o", "out", "3", "2", "pages.tif"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  ExpectCrops(work_ + "/pages.tif", 1, work_ + "/out", 120, 60, 1, 16);

  const ProgramOutcome third = Run({"-q", "-f", "tiff", "--page=3", "-o", "third", "3", "2", "pages.tif"});
  EXPECT_EQ(third.status, 1);
  EXPECT_EQ(third.err, "mosaic-cut: pages.tif: Cannot decode TIFF: there is no page 3; the file holds 2 pages\n");
  EXPECT_FALSE(std::filesystem::exists(work_ + "/third"));
}

// The orientation tag turns the picture upright with --auto-orient, as ImageMagick's
// -auto-orient turns it.
TEST_F(CutTiff, TheOrientationTagTurnsThePictureUpright) {
  TiffFileRecipe file;
  file.pages = {Page(60, 40, 16, 3, PHOTOMETRIC_RGB)};
  file.pages[0].orientation = ORIENTATION_RIGHTTOP;  // 6: turned a quarter clockwise to be upright
  WriteTestTiff(work_ + "/turned.tif", file);
  const ProgramOutcome cut = Run({"-q", "-f", "tiff", "--auto-orient", "-o", "out", "2", "2", "turned.tif"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  const std::string upright = root_.Path() + "/upright.tif";
  ASSERT_TRUE(RunTool({"convert", work_ + "/turned.tif", "-auto-orient", upright}));
  for (int k = 0; k < 4; ++k) {
    const std::string crop = "20x30+" + std::to_string(k % 2 * 20) + "+" + std::to_string(k / 2 * 30);
    EXPECT_EQ(Magick(work_ + "/out/" + std::to_string(k + 1) + ".tif", 0), Magick(upright, 0, crop)) << k + 1;
  }
}

TEST_F(CutTiff, PagesThatCannotBe) {
  const ProgramOutcome zero = Run({"--page", "0", "3", "2", "pages.tif"});
  EXPECT_EQ(zero.status, 2);
  EXPECT_EQ(zero.err, "mosaic-cut: invalid page '0' (a whole number from 1)\nTry 'mosaic-cut --help' for more information.\n");
  TiffFileRecipe file;
  file.pages = {Page(60, 40, 8, 3, PHOTOMETRIC_RGB)};
  WriteTestTiff(work_ + "/one.tif", file);
  // A TIFF picture read as BMP fragments, then a kind of one picture asked for another.
  ASSERT_EQ(Run({"-q", "-f", "bmp", "-o", "bmp", "3", "2", "one.tif"}).status, 0);
  const ProgramOutcome second = Run({"-q", "--page", "2", "-o", "again", "3", "2", "bmp/1.bmp"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "mosaic-cut: bmp/1.bmp: There is no page 2: a bitmap holds one picture\n");
}

}  // namespace
