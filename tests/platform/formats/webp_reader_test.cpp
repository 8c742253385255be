/*
 * Encodes small pictures to WebP in a temporary folder, opens them through the project's reader
 * and compares the rows with what the dwebp tool decodes from the same file. As dwebp's result has
 * four channels, rows without alpha are widened before the comparison. Other tests cover metadata,
 * animations, reading from several threads, the memory limit, broken input and the entry in the
 * table of picture kinds.
 */
#include "platform/formats/webp/webp_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/base/errors.h"
#include "platform/formats/kinds.h"
#include "platform/system/file_reader.h"
#include "support/external_tools.h"
#include "support/library_encoders.h"
#include "support/memory_budget.h"
#include "support/pam_samples.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // a reader or tool opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::unique_ptr<RowSource> Open(const std::string& path) {
  return OpenWebpRows(std::make_unique<FileReader>(path, StreamReading::kInOrder));
}

// dwebp's decode of the file, always RGBA.
SamplePicture DwebpOf(const std::string& path) {
  const std::string pam = path + ".pam";
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
  // result cannot do.
  EXPECT_TRUE(RunTool({"dwebp", "-quiet", "-pam", path, "-o", pam}));
  return ReadPam(pam);
}

struct WebpCase {
  const char* name;
  int32_t width, height;
  bool alpha;
  bool lossless;
};

// Also supplies the test names, through PrintToStringParamName, so each name must be unique and
// made of characters GoogleTest accepts.
void PrintTo(const WebpCase& c, std::ostream* out) { *out << c.name; }

class WebpPictures : public testing::TestWithParam<WebpCase> {};

// Lossless and lossy pictures, with and without alpha: the rows are dwebp's, sample for
// sample (the same libwebp decode for lossy ones), in RGBA when the file has alpha and
// RGB when it has none.
TEST_P(WebpPictures, RowsAreThoseOfDwebp) {
  const WebpCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.Path() + "/picture.webp";
  WriteBytes(path, EncodeWebp(PatternPicture(c.width, c.height, c.alpha ? 4 : 3), c.lossless));
  const auto source = Open(path);
  EXPECT_EQ(source->Width(), c.width);
  EXPECT_EQ(source->Height(), c.height);
  EXPECT_EQ(source->Layout().channels, c.alpha ? PixelChannels::kRgba : PixelChannels::kRgb);
  EXPECT_EQ(source->Layout().bits, 8);
  EXPECT_EQ(source->Orientation(), 1);
  EXPECT_TRUE(source->ColourProfile().empty());
  // A lower bound only: the source must account for at least the decoded picture, 67 * 41 * 3 =
  // 8241 bytes for LosslessRgb. The int64_t factor keeps the product out of 32-bit arithmetic.
  EXPECT_GE(source->HeldBytes(), int64_t{c.width} * c.height * (c.alpha ? 4 : 3));
  SamplePicture rows = ReadAllRows(*source);
  if (!c.alpha) rows = WithAlpha(rows);
  const SamplePicture reference = DwebpOf(path);
  ASSERT_EQ(reference.width, c.width);
  EXPECT_EQ(rows.samples, reference.samples);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WebpPictures,
                         testing::Values(WebpCase{"LosslessRgb", 67, 41, false, true},
                                         WebpCase{"LosslessRgba", 64, 64, true, true},
                                         WebpCase{"LossyRgb", 99, 37, false, false},
                                         WebpCase{"LossyRgba", 50, 77, true, false},
                                         WebpCase{"OnePixel", 1, 1, true, true}),
                         testing::PrintToStringParamName());

// The EXIF chunk's orientation and the ICC profile go with the rows, which stay dwebp's.
TEST(WebpReader, KeepsOrientationAndColourProfile) {
  TempFolder folder;
  const std::string path = folder.Path() + "/photo.webp";
  const std::vector<uint8_t> icc = SampleIccProfile();
  WriteBytes(path, WebpWithChunks(EncodeWebp(PatternPicture(30, 20, 3), false), ExifWithOrientation(6), icc));
  const auto source = Open(path);
  EXPECT_EQ(source->Orientation(), 6);
  EXPECT_EQ(source->ColourProfile(), icc);
  EXPECT_EQ(WithAlpha(ReadAllRows(*source)).samples, DwebpOf(path).samples);
}

// An animation gives its first frame, as the frame extracted by webpmux decodes.
TEST(WebpReader, AnimationGivesItsFirstFrame) {
  TempFolder folder;
  const std::string path = folder.Path() + "/moving.webp";
  SamplePicture second = PatternPicture(40, 30, 4);
  // No whole number equals 255 minus itself, so the second frame differs from the first in every
  // sample and a mix-up of frames cannot pass.
  for (uint16_t& sample : second.samples) sample = static_cast<uint16_t>(255 - sample);
  WriteBytes(path, AnimatedWebp({PatternPicture(40, 30, 4), second}));
  const auto source = Open(path);
  EXPECT_EQ(source->Layout().channels, PixelChannels::kRgba);
  const std::string first = folder.Path() + "/first.webp";
  // webpmux counts frames from 1.
  ASSERT_TRUE(RunTool({"webpmux", "-get", "frame", "1", path, "-o", first}));
  EXPECT_EQ(ReadAllRows(*source).samples, DwebpOf(first).samples);
}

// Rows read in any order and on several threads are the same rows.
TEST(WebpReader, BandsInAnyOrderGiveTheSameRows) {
  TempFolder folder;
  const std::string path = folder.Path() + "/picture.webp";
  WriteBytes(path, EncodeWebp(PatternPicture(33, 50, 4), true));
  const auto whole = Open(path);
  const auto in_bands = Open(path);
  // Concurrent reads below rest on this promise, so the test stops here if the source does not
  // make it.
  ASSERT_TRUE(in_bands->AnyOrder());
  std::vector<uint8_t> rows(33 * 4 * 50), bottom_first(rows.size());
  whole->Read(0, 50, rows.data(), 33 * 4);
  std::vector<std::thread> threads;
  for (int32_t first = 40; first >= 0; first -= 10) {
    // Each thread fills its own 10 rows, 1320 bytes, of the shared buffer, so the writes need no
    // lock. The row number is captured by value because the loop goes on changing it; the rest is
    // captured by reference and outlives the threads, which are joined before the comparison.
    threads.emplace_back([&, first] { in_bands->Read(first, first + 10, bottom_first.data() + first * 33 * 4, 33 * 4); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(rows, bottom_first);
}

// A picture larger than the memory available is refused with the cutting's message
// when it is opened, from its header alone.
TEST(WebpReader, RefusesAPictureLargerThanTheMemoryAvailable) {
  TempFolder folder;
  const std::string path = folder.Path() + "/large.webp";
  // 3000 * 2000 * 3 is 18,000,000 bytes, well over the 10 MiB (10,485,760 bytes) allowed below.
  SamplePicture flat{3000, 2000, 3, 8, std::vector<uint16_t>(3000 * 2000 * 3, 90)};
  WriteBytes(path, EncodeWebp(flat, true));
  // Set after the encoding, so that the limit is met by the opening and not by the preparation of
  // the file.
  const ScopedMemoryBudget budget(int64_t{10} << 20);
  try {
    Open(path);
    FAIL() << "opened";
  } catch (const EOutOfResources& error) {
    // rfind from position 0 tests for a prefix. The text stops after the first digit of the
    // amount, which leaves the exact figure open.
    EXPECT_EQ(std::string(error.what()).rfind("Not enough memory to cut a picture of 3000 × 2000 pixels: it needs 1", 0), 0u)
        << error.what();
  }
}

TEST(WebpReader, RefusesWhatIsNoWebpFile) {
  TempFolder folder;
  const std::string path = folder.Path() + "/fake.webp";
  // The signature and chunk name are right, so the refusal has to come from the contents: the last
  // four bytes stand where the chunk size belongs, giving 0x04030201, and no data follows.
  WriteBytes(path, {'R', 'I', 'F', 'F', 20, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ', 1, 2, 3, 4});
  EXPECT_THROW(Open(path), EInvalidGraphic);
}

TEST(WebpReader, IsTheWebpKindsReader) {
  const PictureKind* kind = KindNamed("webp");
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->open_rows, &OpenWebpRows);
  EXPECT_FALSE(kind->Opened());  // the windows keep their kinds
  const std::vector<uint8_t> webp = EncodeWebp(PatternPicture(2, 2, 3), true);
  // A file this small may be shorter than kSniffBytes, and taking more than a span holds is
  // undefined; hence the minimum.
  EXPECT_TRUE(kind->sniff(std::span(webp).first(std::min(webp.size(), kSniffBytes))));
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  EXPECT_FALSE(kind->sniff(gif));
}

}  // namespace
