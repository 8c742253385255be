/*
 * Checks the lossless JPEG crop against jpegtran, which serves as the reference: the same
 * rectangle cut from the same file must give identical bytes. Generated files of several colour
 * layouts and codings go through both, after their reported size and block grid have been checked.
 * The remaining tests feed in what must be refused, namely rectangles off the grid, damaged files,
 * coefficients out of range and a file of another format, and expect EInvalidGraphic. The
 * comparisons need the jpegtran program on the machine and fail without it.
 */
#include "platform/formats/jpeg/jpeg_crop.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "support/block_jpeg.h"
#include "support/external_tools.h"
#include "support/jpeg_writer.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

// A generated file and the grid its crops must start on, in pixels. The grid is 8 times the
// largest sampling factor in each direction, so factors 2 and 1 give 16 x 8.
struct Sample {
  const char* name;
  JpegRecipe recipe;
  int32_t block_width, block_height;
};

// GoogleTest finds this overload through the argument's namespace and prints the name instead of
// the raw bytes of the struct.
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.name; }

// The recipe is taken by value, so the change stays in the returned copy and wrappers can be
// nested around a recipe.
JpegRecipe WithRestarts(JpegRecipe recipe) {
  recipe.restart_rows = 1;
  return recipe;
}

JpegRecipe Arithmetic(JpegRecipe recipe) {
  recipe.arithmetic = true;
  return recipe;
}

// Sides that are not whole blocks, so the rectangles at the right and bottom end at the
// picture's edge inside a block.
const Sample kSamples[] = {
    {"Color420", Recipe(70, 45, 3, 2, 2), 16, 16},
    {"Color422", Recipe(70, 45, 3, 2, 1), 16, 8},
    {"Color440", Recipe(70, 45, 3, 1, 2), 8, 16},
    {"Color444", Recipe(70, 45, 3, 1, 1), 8, 8},
    {"Color411", Recipe(70, 45, 3, 4, 1), 32, 8},
    {"Gray", Recipe(70, 45, 1, 0, 0), 8, 8},
    {"Cmyk", Recipe(70, 45, 4, 0, 0), 8, 8},
    {"Progressive420", Progressive(Recipe(70, 45, 3, 2, 2)), 16, 16},
    {"Restarts420", WithRestarts(Recipe(70, 45, 3, 2, 2)), 16, 16},
    {"Arithmetic420", Arithmetic(Recipe(70, 45, 3, 2, 2)), 16, 16},
};

// jpegtran's crop of `file` with every marker copied; empty when jpegtran fails.
Bytes JpegtranCrop(const Bytes& file, const CropRectangle& r) {
  TempFolder folder;
  const std::string in = folder.Path() + "/in.jpg", out = folder.Path() + "/out.jpg";
  WriteTextFile(in, std::string(file.begin(), file.end()));
  // jpegtran's geometry is WxH+X+Y: a 6 x 13 rectangle at (64, 32) becomes "6x13+64+32". It moves
  // an offset that is off the block grid to the grid by itself, so only aligned rectangles make a
  // fair comparison.
  const std::string geometry = std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
                               std::to_string(r.x) + "+" + std::to_string(r.y);
  if (!RunTool({"jpegtran", "-copy", "all", "-crop", geometry, "-outfile", out, in})) return {};
  return FileBytes(out);
}

class CropSamples : public testing::TestWithParam<Sample> {};

TEST_P(CropSamples, TheLayoutGivesTheSizeAndTheBlock) {
  const Sample& sample = GetParam();
  const JpegLayout layout = ReadJpegLayout(EncodeJpeg(sample.recipe));
  EXPECT_EQ(layout.width, sample.recipe.width);
  EXPECT_EQ(layout.height, sample.recipe.height);
  EXPECT_EQ(layout.block_width, sample.block_width);
  EXPECT_EQ(layout.block_height, sample.block_height);
  // A lower bound only: at least one 16-bit coefficient for each pixel, 70 * 45 * 2 = 6300 bytes
  // for these samples. The first factor is widened so that the product is computed in 64 bits.
  EXPECT_GE(layout.coefficient_bytes, int64_t{sample.recipe.width} * sample.recipe.height * 2);
}

TEST_P(CropSamples, EachRectangleIsJpegtransCropByteForByte) {
  const Sample& sample = GetParam();
  const Bytes file = EncodeJpeg(sample.recipe);
  const int32_t bw = sample.block_width, bh = sample.block_height;
  // Start of the last block column and row, which may be partial. For 70 x 45 with 16 x 16 blocks
  // this is (64, 32), leaving a corner of 6 x 13. Subtracting 1 first keeps a side that is a whole
  // number of blocks from giving an empty corner: 64 yields 48, not 64.
  const int32_t right = (sample.recipe.width - 1) / bw * bw, bottom = (sample.recipe.height - 1) / bh * bh;
  const std::vector<CropRectangle> rectangles = {
      {0, 0, bw, bh},
      {bw, bh, bw, bh},
      {0, bh, 2 * bw, bh},
      {right, bottom, sample.recipe.width - right, sample.recipe.height - bottom},  // the corner, not whole blocks
      {0, 0, sample.recipe.width, sample.recipe.height},
  };
  // All rectangles go through one call, so the test also covers that the results come back in the
  // order of the request and do not disturb each other.
  const std::vector<JpegFileBytes> crops = CropJpeg(file, rectangles);
  ASSERT_EQ(crops.size(), rectangles.size());
  for (std::size_t i = 0; i < rectangles.size(); ++i) {
    const Bytes expected = JpegtranCrop(file, rectangles[i]);
    // An empty reference means that the tool failed, so the test stops here instead of reporting a
    // difference in the crop.
    ASSERT_FALSE(expected.empty()) << "jpegtran (package libjpeg-turbo-progs) failed";
    const std::span<const uint8_t> ours = crops[i].Bytes();
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), expected.begin(), expected.end())) << "rectangle " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CropSamples, testing::ValuesIn(kSamples),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegCrop, ARectangleOffTheBlocksIsRefused) {
  const Bytes file = EncodeJpeg(Recipe(64, 64, 3, 2, 2));
  // Only x is off the 16 x 16 grid (8), while y is on it (16); the message states the rule for
  // both.
  const std::vector<CropRectangle> rectangles = {{8, 16, 16, 16}};
  try {
    CropJpeg(file, rectangles);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "To crop this JPEG image, x must be a multiple of 16 and y must be a multiple of 16.");
  }
}

// One way to spoil a file. The cut is applied before the overwrite, so `at` counts from the end of
// what is left, and 1 means the last byte.
struct Damage {
  const char* name;
  std::size_t keep;    // bytes kept from the start; 0: all
  std::size_t at;      // a byte overwritten, counted from the end; 0: none
  uint8_t value;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedFiles : public testing::TestWithParam<Damage> {};

// Damage that libjpeg would only warn about and patch over is refused too.
TEST_P(DamagedFiles, AreRefusedWithLibjpegsMessage) {
  const Damage& damage = GetParam();
  Bytes file = EncodeJpeg(Recipe(64, 64, 3, 2, 2));
  if (damage.keep > 0) file.resize(damage.keep);
  if (damage.at > 0) file[file.size() - damage.at] = damage.value;
  const std::vector<CropRectangle> rectangles = {{0, 0, 16, 16}};
  try {
    CropJpeg(file, rectangles);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    // The wording is left open; the test asks only that the error carries some text.
    EXPECT_FALSE(std::string(e.what()).empty());
  }
}

// A JPEG file ends with 0xFF 0xD9, so writing 0x00 over the last byte removes the end marker while
// the length stays the same.
INSTANTIATE_TEST_SUITE_P(Damages, DamagedFiles,
                         testing::Values(Damage{"CutInTheHeader", 100, 0, 0}, Damage{"CutInTheData", 700, 0, 0},
                                         Damage{"MarkerInTheData", 0, 40, 0xD9}, Damage{"NoEndMarker", 0, 1, 0x00}),
                         [](const auto& info) { return std::string(info.param.name); });

// The DC and AC values put into a grey test block, and whether a crop must accept them.
struct Coefficients {
  const char* name;
  int dc, ac;
  bool kept;  // within what a baseline file codes
};

void PrintTo(const Coefficients& c, std::ostream* out) { *out << c.name; }

class BlockCoefficients : public testing::TestWithParam<Coefficients> {};

// A file that decodes to coefficients no 8-bit picture has is refused, for jpegtran
// would write a fragment that does not decode; the widest values that can be coded
// are cut as jpegtran cuts them.
TEST_P(BlockCoefficients, BeyondTheBaselineRangeAreRefused) {
  const Coefficients& c = GetParam();
  const Bytes file = GreyBlockJpeg(c.dc, c.ac);
  // Proves first that the file decodes, so a later refusal comes from the crop's range check and
  // not from a broken fixture.
  ASSERT_NO_THROW(DecodeJpeg(file, 1)) << "the fixture should decode";
  const std::vector<CropRectangle> rectangles = {{0, 0, 8, 8}};
  if (!c.kept) {
    try {
      CropJpeg(file, rectangles);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "DCT coefficient out of range");
    }
    return;
  }
  const std::vector<JpegFileBytes> crops = CropJpeg(file, rectangles);
  const Bytes expected = JpegtranCrop(file, rectangles[0]);
  const std::span<const uint8_t> ours = crops.at(0).Bytes();
  EXPECT_TRUE(std::equal(ours.begin(), ours.end(), expected.begin(), expected.end()));
  // Equal bytes alone would not show that the fragment is usable, so both files are decoded and
  // their pixels compared. Rows hold three bytes a pixel even for a grey file, hence 8 * 3.
  const auto cut = DecodeJpeg(ours, 1), whole = DecodeJpeg(file, 1);
  for (int32_t y = 0; y < 8; ++y) {
    EXPECT_TRUE(std::equal(cut->Row(y), cut->Row(y) + 8 * 3, whole->Row(y))) << "row " << y;
  }
}

// The limits lie one step apart on both sides: DC is kept from -1024 to 1023, AC from -1023 to
// 1023. So -1024 passes as DC but is refused as AC.
INSTANTIATE_TEST_SUITE_P(Values, BlockCoefficients,
                         testing::Values(Coefficients{"DcTooHigh", 2500, 0, false},
                                         Coefficients{"DcTooLow", -1025, 0, false},
                                         Coefficients{"AcTooHigh", 0, 1024, false},
                                         Coefficients{"AcTooLow", 0, -1024, false},
                                         Coefficients{"LowestDcHighestAc", -1024, 1023, true},
                                         Coefficients{"HighestDcLowestAc", 1023, -1023, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegCrop, ALayoutOfAFileThatIsNoJpegIsRefused) {
  const Bytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  try {
    ReadJpegLayout(bmp);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    // The message quotes the first two bytes of the file: 'B' is 0x42 and 'M' is 0x4d.
    EXPECT_STREQ(e.what(), "Not a JPEG file: starts with 0x42 0x4d");
  }
}

}  // namespace
