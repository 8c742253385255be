#include "platform/formats/jpeg/jpeg_crop.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "platform/formats/jpeg/jpeg_entropy_scan.h"
#include "support/block_jpeg.h"
#include "support/external_tools.h"
#include "support/jpeg_writer.h"
#include "support/refused_threads.h"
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

// An EXIF block in the byte order `big` ("MM") or not ("II"): a first directory naming
// the sub-directory, which holds the picture's size across as a 16-bit number, a
// version, and its size down as a 32-bit number.
std::string ExifBlock(bool big, uint32_t width, uint32_t height) {
  std::string tiff;
  const auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (big ? bytes - 1 - i : i);
      tiff.push_back(static_cast<char>(value >> shift & 0xFF));
    }
  };
  const auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    put(tag, 2);
    put(type, 2);
    put(count, 4);
    if (type == 3) {  // a 16-bit number, in the entry's first two bytes
      put(value, 2);
      put(0, 2);
    } else {
      put(value, 4);
    }
  };
  tiff += big ? "MM" : "II";
  put(0x2A, 2);
  put(8, 4);  // the first directory
  put(1, 2);
  entry(0x8769, 4, 1, 26);  // the sub-directory, after this one
  put(0, 4);
  put(3, 2);
  entry(0xA002, 3, 1, width);
  entry(0x9000, 7, 4, 0x30323330);
  entry(0xA003, 4, 1, height);
  put(0, 4);
  return std::string("Exif\0\0", 6) + tiff;
}

Bytes Segment(uint8_t marker, const std::string& body) {
  const std::size_t length = body.size() + 2;
  Bytes segment(4 + body.size());
  segment[0] = 0xFF;
  segment[1] = marker;
  segment[2] = static_cast<uint8_t>(length >> 8);
  segment[3] = static_cast<uint8_t>(length);
  std::copy(body.begin(), body.end(), segment.begin() + 4);
  return segment;
}

// `file` with `segments` after its start marker (first: before the JFIF marker the
// encoder wrote) or after the segment that follows it.
Bytes WithSegments(Bytes file, const Bytes& segments, bool first) {
  std::size_t at = 2;
  if (!first) at += 2 + (std::size_t{file[4]} << 8 | file[5]);
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), segments.begin(), segments.end());
  return file;
}

struct Markers {
  const char* name;
  JpegRecipe recipe;
  Bytes segments;
  bool first;
};

void PrintTo(const Markers& markers, std::ostream* out) { *out << markers.name; }

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

class MarkerCopies : public testing::TestWithParam<Markers> {};

// The markers are copied as jpegtran copies them: the JFIF and Adobe markers the encoder
// writes itself not twice, none before an EXIF block that comes first, whose size
// entries then give the fragment's size.
TEST_P(MarkerCopies, AreJpegtransByteForByte) {
  const Markers& markers = GetParam();
  const Bytes file = WithSegments(EncodeJpeg(markers.recipe), markers.segments, markers.first);
  const std::vector<CropRectangle> rectangles = {{16, 16, 32, 16}, {0, 0, 64, 48}, {0, 32, 48, 16}};
  const std::vector<JpegFileBytes> crops = CropJpeg(file, rectangles, 2);
  for (std::size_t i = 0; i < rectangles.size(); ++i) {
    const Bytes expected = JpegtranCrop(file, rectangles[i]);
    ASSERT_FALSE(expected.empty()) << "jpegtran (package libjpeg-turbo-progs) failed";
    const std::span<const uint8_t> ours = crops[i].Bytes();
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), expected.begin(), expected.end())) << "rectangle " << i;
  }
}

const std::string kProfile = std::string("ICC_PROFILE\0\1\1", 14) + "not a real profile";

INSTANTIATE_TEST_SUITE_P(
    Sets, MarkerCopies,
    testing::Values(
        Markers{"ExifFirstBigEndian", Recipe(64, 48, 3, 2, 2), Segment(0xE1, ExifBlock(true, 64, 48)), true},
        Markers{"ExifFirstLittleEndian", Recipe(64, 48, 3, 2, 2),
                Joined({Segment(0xE1, ExifBlock(false, 64, 48)), Segment(0xE2, kProfile)}), true},
        Markers{"ExifAfterJfif", Recipe(64, 48, 3, 2, 2), Segment(0xE1, ExifBlock(true, 64, 48)), false},
        Markers{"ExifFirstGrey", Recipe(64, 48, 1, 0, 0), Segment(0xE1, ExifBlock(false, 64, 48)), true},
        Markers{"ExifCutShort", Recipe(64, 48, 3, 2, 2), Segment(0xE1, ExifBlock(true, 64, 48).substr(0, 40)), true},
        Markers{"SecondJfifAndAdobe", Recipe(64, 48, 3, 2, 2),
                Joined({Segment(0xE0, std::string("JFIF\0\1\2\0\0\1\0\1\0\0", 14)),
                        Segment(0xEE, std::string("Adobe\0\144\0\0\0\0\1", 12)), Segment(0xFE, "a comment")}),
                false},
        Markers{"CmykWithProfile", Recipe(64, 48, 4, 0, 0), Segment(0xE2, kProfile), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct Threaded {
  const char* name;
  JpegRecipe recipe;
  // The bands 8 threads read the coefficients in: 1 where they are read in one piece.
  int bands_on_8;
  // The fewest bytes of data the pre-scan of a file without markers walks on one thread
  // (0: the usual); small ones split even a small file's pre-scan over its threads.
  std::size_t stretch_bytes = 0;
};

void PrintTo(const Threaded& threaded, std::ostream* out) { *out << threaded.name; }

class ThreadCounts : public testing::TestWithParam<Threaded> {};

// The bands the coefficients of `file` are read in on `threads` threads.
int BandsRead(const Bytes& file, int threads) {
  JpegCoefficients coefficients(file);
  coefficients.Read(threads);
  return coefficients.BandsRead();
}

// The fragments are the same files whatever the threads that read the coefficients (in
// bands, where the file has restart markers at rows of MCUs or its pre-scan finds its
// rows) and encode them, also when no thread can start; every one is jpegtran's crop.
TEST_P(ThreadCounts, GiveTheSameFiles) {
  const JpegRecipe& recipe = GetParam().recipe;
  const Bytes file = EncodeJpeg(recipe);
  JpegEntropyScan::SetLimitsForTesting(0, GetParam().stretch_bytes);
  EXPECT_EQ(BandsRead(file, 8), GetParam().bands_on_8);
  EXPECT_EQ(BandsRead(file, 1), 1);
  // Without markers two threads read in one piece, which is faster there.
  if (recipe.restart_rows == 0 && recipe.restart_mcus == 0) {
    EXPECT_EQ(BandsRead(file, 2), 1);
  }
  const JpegLayout layout = ReadJpegLayout(file);
  std::vector<CropRectangle> rectangles;
  for (int32_t y = 0; y < recipe.height; y += 2 * layout.block_height) {
    for (int32_t x = 0; x < recipe.width; x += 4 * layout.block_width) {
      rectangles.push_back({x, y, std::min(4 * layout.block_width, recipe.width - x),
                            std::min(2 * layout.block_height, recipe.height - y)});
    }
  }
  const std::vector<JpegFileBytes> alone = CropJpeg(file, rectangles, 1);
  for (const std::size_t i : {std::size_t{0}, rectangles.size() / 2, rectangles.size() - 1}) {
    const Bytes expected = JpegtranCrop(file, rectangles[i]);
    const std::span<const uint8_t> ours = alone[i].Bytes();
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), expected.begin(), expected.end())) << "rectangle " << i;
  }
  const auto same = [&](const std::vector<JpegFileBytes>& crops, const char* run) {
    ASSERT_EQ(crops.size(), alone.size());
    for (std::size_t i = 0; i < crops.size(); ++i) {
      const std::span<const uint8_t> a = alone[i].Bytes(), b = crops[i].Bytes();
      EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "rectangle " << i << ", " << run;
    }
  };
  same(CropJpeg(file, rectangles, 3), "3 threads");
  same(CropJpeg(file, rectangles, 8), "8 threads");
  {
    const RefusedThreads refused;
    same(CropJpeg(file, rectangles, 8), "refused threads");
    EXPECT_EQ(BandsRead(file, 8), GetParam().bands_on_8);
  }
  JpegEntropyScan::SetLimitsForTesting(0, 0);
}

JpegRecipe Optimized(JpegRecipe recipe) {
  recipe.optimize = true;
  return recipe;
}

JpegRecipe Restarts(JpegRecipe recipe, int rows, int mcus) {
  recipe.restart_rows = rows;
  recipe.restart_mcus = mcus;
  return recipe;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ThreadCounts,
    testing::Values(Threaded{"NoMarkers420", Recipe(320, 256, 3, 2, 2), 4},
                    Threaded{"NoMarkers420SplitPreScan", Recipe(320, 264, 3, 2, 2), 4, 1024},
                    Threaded{"NoMarkers422", Recipe(330, 250, 3, 2, 1), 8},
                    Threaded{"NoMarkers444", Recipe(200, 130, 3, 1, 1), 4},
                    Threaded{"NoMarkersGrey", Recipe(200, 300, 1, 0, 0), 8, 1024},
                    Threaded{"NoMarkersCmyk", Recipe(200, 300, 4, 0, 0), 8},
                    Threaded{"NoMarkersOptimisedTables", Optimized(Recipe(320, 256, 3, 2, 2)), 4},
                    Threaded{"NoMarkersTooFewRows", Recipe(320, 100, 3, 2, 2), 1},
                    Threaded{"MarkersAtEveryRow420", Restarts(Recipe(320, 264, 3, 2, 2), 1, 0), 4},
                    Threaded{"MarkersEveryThirdRow", Restarts(Recipe(320, 264, 3, 2, 1), 3, 0), 8},
                    Threaded{"MarkersInsideRows", Restarts(Recipe(320, 256, 3, 2, 2), 0, 7), 2},
                    Threaded{"MarkersAtEveryRowGrey", Restarts(Recipe(200, 300, 1, 0, 0), 1, 0), 8},
                    Threaded{"MarkersAtEveryRowCmyk", Restarts(Recipe(200, 300, 4, 0, 0), 1, 0), 8},
                    Threaded{"Progressive", Progressive(Recipe(320, 256, 3, 2, 2)), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The message of a cut whose coefficients are read with `threads` threads, or (when it
// succeeds) the bytes of its four quarters of the 320 x 256 picture after "cut: ".
std::string CropMessage(const Bytes& file, int threads) {
  const std::vector<CropRectangle> rectangles = {{0, 0, 160, 128}, {160, 0, 160, 128}, {0, 128, 160, 128},
                                                 {160, 128, 160, 128}};
  try {
    std::string bytes = "cut: ";
    for (const JpegFileBytes& crop : CropJpeg(file, rectangles, threads)) {
      bytes.append(crop.Bytes().begin(), crop.Bytes().end());
    }
    return bytes;
  } catch (const EInvalidGraphic& e) {
    return e.what();
  }
}

struct DamagedCase {
  std::string name;
  Bytes file;
};

// Damage in the coded data of `file`, from its first coded byte `data` on, that a reading
// in bands may meet otherwise than the reading in one piece (or not at all).
void AddDataDamage(const std::string& kind, const Bytes& file, std::size_t data, std::vector<DamagedCase>& cases) {
  cases.push_back({kind + ", cut short", Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2))});
  Bytes flipped = file;
  flipped[file.size() * 3 / 4] ^= 0x5A;  // coded data of a later band
  cases.push_back({kind + ", a byte changed", flipped});
  Bytes early = file;
  early[data + (file.size() - data) / 8] ^= 0x81;  // coded data of the top band
  cases.push_back({kind + ", a byte of the top band changed", early});
  Bytes no_end = file;
  no_end[file.size() - 1] = 0x00;  // no end marker
  cases.push_back({kind + ", no end marker", no_end});
  Bytes trailing = file;
  trailing.insert(trailing.end() - 2, {0x12, 0x34});  // bytes between the data and the end
  cases.push_back({kind + ", bytes before the end marker", trailing});
}

// A damaged file, whose bands read on their own might pass over its damage or meet it
// otherwise, is read again in one piece: the same message as on one thread. With
// restart markers and without them (bands from the pre-scan's rows).
TEST(JpegCrop, DamageReadInBandsGivesTheOnePieceMessage) {
  const Bytes file = EncodeJpeg(Restarts(Recipe(320, 256, 3, 2, 2), 1, 0));
  const auto data = static_cast<std::size_t>(ReadJpegLayout(file).head_bytes);
  const std::size_t first_marker = [&] {
    std::size_t at = data;
    while (!(file[at] == 0xFF && file[at + 1] >= 0xD0 && file[at + 1] <= 0xD7)) ++at;
    return at;
  }();
  std::vector<DamagedCase> cases;
  AddDataDamage("with markers", file, data, cases);
  Bytes renumbered = file;
  renumbered[first_marker + 1] = 0xD3;  // the first marker, numbered 3
  cases.push_back({"marker out of order", renumbered});
  Bytes extra = file;
  extra.insert(extra.begin() + static_cast<std::ptrdiff_t>(first_marker), {0x12, 0x34});  // junk before it
  cases.push_back({"bytes before a marker", extra});

  const Bytes plain = EncodeJpeg(Recipe(320, 256, 3, 2, 2));
  ASSERT_GT(BandsRead(plain, 8), 1);
  const auto plain_data = static_cast<std::size_t>(ReadJpegLayout(plain).head_bytes);
  AddDataDamage("without markers", plain, plain_data, cases);
  Bytes with_marker = plain;
  const std::size_t middle = plain_data + (plain.size() - plain_data) / 2;
  with_marker.insert(with_marker.begin() + static_cast<std::ptrdiff_t>(middle), {0xFF, 0xD0});  // a stray marker
  cases.push_back({"without markers, a restart marker in the data", with_marker});
  Bytes stuffing = plain;
  for (std::size_t at = middle; at + 1 < plain.size(); ++at) {
    if (stuffing[at] == 0xFF && stuffing[at + 1] == 0x00) {
      stuffing[at + 1] = 0x01;  // a stuffed byte turned into a marker no file has
      break;
    }
  }
  cases.push_back({"without markers, a stuffed byte damaged", stuffing});

  for (const DamagedCase& c : cases) {
    const std::string alone = CropMessage(c.file, 1);
    EXPECT_EQ(CropMessage(c.file, 8), alone) << c.name;
    EXPECT_EQ(CropMessage(c.file, 3), alone) << c.name;
  }
  // Cut short, the files are refused with or without markers.
  EXPECT_EQ(CropMessage(cases[0].file, 8).rfind("cut: ", 0), std::string::npos);
  EXPECT_EQ(CropMessage(Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plain.size() / 2)), 8)
                .rfind("cut: ", 0),
            std::string::npos);
}

TEST(JpegCrop, ARectangleOutsideThePictureIsRefused) {
  const Bytes file = EncodeJpeg(Recipe(64, 64, 3, 2, 2));
  for (const CropRectangle& r : {CropRectangle{64, 0, 16, 16}, CropRectangle{0, 80, 16, 16},
                                 CropRectangle{-16, 0, 16, 16}, CropRectangle{0, 0, -16, 16}}) {
    const std::vector<CropRectangle> rectangles = {{0, 0, 16, 16}, r};
    try {
      CropJpeg(file, rectangles, 2);
      ADD_FAILURE() << "no error for " << r.x << ", " << r.y;
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Invalid crop request");
    }
  }
}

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
