/*
 * Checks the HEIF and AVIF row reader on files made by EncodeHeif, with heif-convert as the
 * reference. The reader normally gives the rows as stored together with an orientation, so the
 * main test turns them itself before comparing; a turned picture with alpha comes upright already.
 * Other tests cover the scaling of deep samples, the colour profile, the memory limit and the
 * telling apart of the two kinds. Tests that encode skip themselves where libheif lacks the
 * encoder they ask for.
 */
#include "platform/formats/heif/heif_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/errors.h"
#include "platform/formats/heif/heif_stored_image.h"
#include "platform/formats/kinds.h"
#include "platform/system/file_reader.h"
#include "support/codec_leak_suppressions.h"
#include "support/external_tools.h"
#include "support/library_encoders.h"
#include "support/memory_budget.h"
#include "support/pam_samples.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

// The stream closes at the end of the statement, so both the reader and heif-convert find the
// whole file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::unique_ptr<RowSource> Open(const std::string& path) {
  return OpenHeifRows(std::make_unique<FileReader>(path, StreamReading::kInOrder));
}

// heif-convert's PNG file of the picture (turned upright as libheif turns it), read
// back by ImageMagick.
SamplePicture HeifConvertOf(const std::string& path) {
  // Both files are named after the picture, so they land in the test's own temporary folder.
  const std::string png = path + ".png", pam = path + ".pam";
  EXPECT_TRUE(RunTool({"heif-convert", path, png}));
  EXPECT_TRUE(RunTool({"convert", png, pam}));
  return ReadPam(pam);
}

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself,
// before any encoding; in a helper it would leave only the helper.
#define SKIP_WITHOUT_ENCODER(codec) \
  if (!HasHeifEncoder(codec)) GTEST_SKIP() << "libheif has no encoder for this codec here"

// Width and height are those of the stored picture, before any turn. Bits are the encoded depth,
// and orientation uses the Exif numbers, where 1 is upright.
struct HeifCase {
  const char* name;
  HeifCodec codec;
  int32_t width, height;
  int channels, bits;
  int orientation;
};

void PrintTo(const HeifCase& c, std::ostream* out) { *out << c.name; }

class HeifPictures : public testing::TestWithParam<HeifCase> {};

// The rows are the stored picture, in its depth (10 and 12 bits scaled to 16), and its
// Orientation turns them into heif-convert's picture exactly: the same libheif decode.
TEST_P(HeifPictures, StoredRowsTurnedByTheOrientationAreThoseOfHeifConvert) {
  const HeifCase& c = GetParam();
  SKIP_WITHOUT_ENCODER(c.codec);
  TempFolder folder;
  const std::string path = folder.Path() + "/photo.heic";
  WriteBytes(path, EncodeHeif(PatternPicture(c.width, c.height, c.channels, c.bits), c.codec, c.orientation));
  const auto source = Open(path);
  // The size is that before the turn: for orientations 5 to 8 a source of 64 x 32 belongs to a
  // reference of 32 x 64.
  EXPECT_EQ(source->Width(), c.width);
  EXPECT_EQ(source->Height(), c.height);
  EXPECT_EQ(source->Layout().channels, c.channels == 4 ? PixelChannels::kRgba : PixelChannels::kRgb);
  EXPECT_EQ(source->Layout().bits, c.bits > 8 ? 16 : 8);
  EXPECT_EQ(source->Orientation(), c.orientation);
  // Does what a caller of the reader has to do: turn the stored rows by the orientation reported.
  SamplePicture upright = Turned(ReadAllRows(*source), c.orientation);
  SamplePicture reference = HeifConvertOf(path);
  ASSERT_EQ(reference.width, upright.width);
  ASSERT_EQ(reference.height, upright.height);
  ASSERT_EQ(reference.channels, c.channels);
  // heif-convert widens deeper samples by a shift alone: the stored values are compared.
  for (SamplePicture* picture : {&upright, &reference}) {
    // Shifts by 6 for 10 bits, by 4 for 12 and by 0 for 8. White in 10 bits is 65535 from the
    // reader and 1023 << 6 = 65472 from heif-convert; both become 1023.
    for (uint16_t& v : picture->samples) v = static_cast<uint16_t>(v >> (16 - (c.bits > 8 ? c.bits : 16)));
  }
  EXPECT_EQ(upright.samples, reference.samples);
}

// The turned cases are all without alpha, as turned alpha follows another rule, tested below. They
// measure 64 x 32 because a square would hide a width and height that were not swapped.
INSTANTIATE_TEST_SUITE_P(
    Pictures, HeifPictures,
    testing::Values(HeifCase{"Hevc8BitRgb", HeifCodec::kHevc, 64, 48, 3, 8, 1},
                    HeifCase{"Hevc8BitRgba", HeifCodec::kHevc, 40, 32, 4, 8, 1},
                    HeifCase{"Hevc10Bit", HeifCodec::kHevc, 48, 32, 3, 10, 1},
                    HeifCase{"Av1Rgb", HeifCodec::kAv1, 64, 40, 3, 8, 1},
                    HeifCase{"Av1Rgba12Bit", HeifCodec::kAv1, 32, 32, 4, 12, 1},
                    HeifCase{"Mirrored", HeifCodec::kHevc, 64, 32, 3, 8, 2},
                    HeifCase{"HalfRound", HeifCodec::kHevc, 64, 32, 3, 8, 3},
                    HeifCase{"MirroredTopToBottom", HeifCodec::kHevc, 64, 32, 3, 8, 4},
                    HeifCase{"Transposed", HeifCodec::kHevc, 64, 32, 3, 8, 5},
                    HeifCase{"QuarterClockwise", HeifCodec::kHevc, 64, 32, 3, 8, 6},
                    HeifCase{"Transversed", HeifCodec::kHevc, 64, 32, 3, 8, 7},
                    HeifCase{"QuarterAnticlockwise", HeifCodec::kAv1, 64, 32, 3, 8, 8}),
    testing::PrintToStringParamName());

// 10-bit values scaled exactly: white 1023 becomes 65535, black stays 0, and shifting
// back gives every stored value (their heif-convert PNG agrees, above).
TEST(HeifReader, TenBitValuesScaleExactlyToSixteen) {
  SKIP_WITHOUT_ENCODER(HeifCodec::kHevc);
  TempFolder folder;
  const std::string path = folder.Path() + "/deep.heic";
  SamplePicture flat{16, 16, 3, 10, {}};
  // The upper eight rows are white and the lower eight black, so the first and last samples
  // checked below lie far from the edge between them.
  for (int i = 0; i < 16 * 8; ++i) flat.samples.insert(flat.samples.end(), {1023, 1023, 1023});
  for (int i = 0; i < 16 * 8; ++i) flat.samples.insert(flat.samples.end(), {0, 0, 0});
  WriteBytes(path, EncodeHeif(flat, HeifCodec::kHevc));
  const auto source = Open(path);
  const SamplePicture rows = ReadAllRows(*source);
  EXPECT_EQ(rows.samples.front(), 65535);
  EXPECT_EQ(rows.samples.back(), 0);
  // A 10-bit value is widened by repeating its top four bits below it: 512 becomes 32768 | 32 =
  // 32800, and 1023 becomes 65472 | 63 = 65535. The check holds for whatever values a lossy codec
  // gives back.
  for (const uint16_t v : rows.samples) EXPECT_EQ(v, (v >> 6) << 6 | (v >> 6) >> 4) << v;
}

// A turned picture with alpha is read as libheif shows it, upright: libheif joins its
// alpha to its colours only once both are turned.
TEST(HeifReader, TurnedPictureWithAlphaIsReadUpright) {
  SKIP_WITHOUT_ENCODER(HeifCodec::kHevc);
  TempFolder folder;
  const std::string path = folder.Path() + "/turned.heic";
  WriteBytes(path, EncodeHeif(PatternPicture(48, 32, 4), HeifCodec::kHevc, 6));
  const auto source = Open(path);
  // Says 1 although the file was encoded with 6: the turn is already in the rows, and a caller
  // that applied it again would show the picture on its side.
  EXPECT_EQ(source->Orientation(), 1);
  EXPECT_EQ(source->Width(), 32);
  EXPECT_EQ(source->Height(), 48);
  // Samples of 8 bits need no shift, and neither side is turned here, so they are compared as they
  // come.
  EXPECT_EQ(ReadAllRows(*source).samples, HeifConvertOf(path).samples);
}

// The picture's ICC profile goes with its rows.
TEST(HeifReader, KeepsTheColourProfile) {
  SKIP_WITHOUT_ENCODER(HeifCodec::kHevc);
  TempFolder folder;
  const std::string path = folder.Path() + "/profiled.heic";
  const std::vector<uint8_t> icc = SampleIccProfile();
  WriteBytes(path, EncodeHeif(PatternPicture(16, 16, 3), HeifCodec::kHevc, 1, icc));
  EXPECT_EQ(Open(path)->ColourProfile(), icc);
}

// The stored size is checked against the memory available before anything is decoded.
TEST(HeifReader, RefusesAPictureLargerThanTheMemoryAvailable) {
  SKIP_WITHOUT_ENCODER(HeifCodec::kHevc);
  TempFolder folder;
  const std::string path = folder.Path() + "/large.heic";
  // At three bytes a pixel the picture takes 3,600,000 bytes, which is less than the budget of
  // 4,194,304. The refusal therefore depends on the reader counting more than one plain copy of
  // the pixels.
  SamplePicture flat{1200, 1000, 3, 8, std::vector<uint16_t>(1200 * 1000 * 3, 128)};
  WriteBytes(path, EncodeHeif(flat, HeifCodec::kHevc));
  // Set only after the file is encoded, so that the limit applies to the reader and not to the
  // preparation. It lasts until the test ends.
  const ScopedMemoryBudget budget(int64_t{4} << 20);
  try {
    // No rows are asked for: opening alone has to throw.
    Open(path);
    FAIL() << "opened";
  } catch (const EOutOfResources& error) {
    // Searching from position 0 backwards can match only at the start, so this tests the beginning
    // of the message and leaves the number of bytes needed open.
    EXPECT_EQ(std::string(error.what()).rfind("Not enough memory to cut a picture of 1200 × 1000 pixels: it needs ", 0),
              0u)
        << error.what();
  }
}

TEST(HeifReader, KindsTellHeifFromAvif) {
  SKIP_WITHOUT_ENCODER(HeifCodec::kAv1);
  const std::vector<uint8_t> heic = EncodeHeif(PatternPicture(8, 8, 3), HeifCodec::kHevc);
  const std::vector<uint8_t> avif = EncodeHeif(PatternPicture(8, 8, 3), HeifCodec::kAv1);
  // The span points into the vector it is given, and the file must have at least kSniffBytes
  // bytes.
  const auto head = [](const std::vector<uint8_t>& file) { return std::span(file).first(kSniffBytes); };
  EXPECT_EQ(SniffedKind(head(heic)), KindNamed("heif"));
  EXPECT_EQ(SniffedKind(head(avif)), KindNamed("avif"));
  // Both kinds share one reader; they differ in what the first bytes of the file say.
  EXPECT_EQ(KindNamed("avif")->open_rows, &OpenHeifRows);
  EXPECT_EQ(FragmentKindOf(*KindNamed("heif")).name, "png");
}

// Boxes that do not parse say nothing of an orientation or a crop.
TEST(HeifStoredImage, IsUprightAndUnsizedWithoutBoxesThatParse) {
  // A meta box whose 12 bytes are just its header, version and flags, with nothing inside.
  const std::vector<uint8_t> short_meta = {0, 0, 0, 12, 'm', 'e', 't', 'a', 0, 0, 0, 0};
  // Claims 256 bytes where 12 exist, so its length must not be followed past the end.
  const std::vector<uint8_t> runs_past = {0, 0, 1, 0, 'm', 'e', 't', 'a', 0, 0, 0, 0};
  for (const std::vector<uint8_t>& file : {std::vector<uint8_t>{}, short_meta, runs_past}) {
    const HeifStoredImage stored = ReadHeifStoredImage(file);
    // 1 and not cropped are the neutral answers, which leave the picture as it is decoded.
    EXPECT_EQ(stored.orientation, 1);
    EXPECT_FALSE(stored.cropped);
  }
}

}  // namespace
