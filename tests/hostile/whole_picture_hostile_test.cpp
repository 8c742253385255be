// Hostile files of the kinds decoded whole (WebP, GIF, HEIF and AVIF), made in the test
// from good files of each: cut short, with bytes changed, bombs (a few bytes that
// declare a huge picture) and codes a decoder must refuse. Each is refused with one of
// the reader's errors or read to rows of its declared size, never more; a bomb is
// refused before memory for its pixels is taken (the allocation meter's peak).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostile/allocation_meter.h"
#include "platform/base/errors.h"
#include "platform/formats/kinds.h"
#include "platform/system/file_reader.h"
#include "support/codec_leak_suppressions.h"
#include "support/library_encoders.h"
#include "support/memory_budget.h"
#include "support/pam_samples.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

enum class Verdict { kRead, kRefused };

struct Outcome {
  Verdict verdict;
  std::string message;
};

// Opens the file through its kind's row and reads every row.
Outcome ReadThrough(const std::string& kind, const std::string& path) {
  try {
    const auto source = KindNamed(kind)->open_rows(std::make_unique<FileReader>(path, StreamReading::kInOrder));
    ReadAllRows(*source, 16);
    return {Verdict::kRead, ""};
  } catch (const Exception& error) {
    return {Verdict::kRefused, error.what()};
  }
}

struct GoodFile {
  const char* name;
  const char* kind;
  std::vector<uint8_t> (*make)();
};

void PrintTo(const GoodFile& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> LosslessWebp() { return EncodeWebp(PatternPicture(40, 30, 4), true); }
std::vector<uint8_t> LossyWebp() { return EncodeWebp(PatternPicture(40, 30, 4), false); }
std::vector<uint8_t> ProfiledWebp() {
  return WebpWithChunks(EncodeWebp(PatternPicture(20, 20, 3), false), ExifWithOrientation(3), SampleIccProfile());
}
std::vector<uint8_t> Gif() {
  GifFrame frame{2, 3, 30, 20, true, 5, {}, {}};
  for (int i = 0; i < 64; ++i) frame.colours.push_back({static_cast<uint8_t>(i * 4), static_cast<uint8_t>(i), 9});
  for (int i = 0; i < 30 * 20; ++i) frame.indices.push_back(static_cast<uint8_t>((i * 7 + i / 30) % 64));
  return EncodeGif(32, 24, {frame});
}
std::vector<uint8_t> Heic() { return EncodeHeif(PatternPicture(48, 32, 4), HeifCodec::kHevc, 6); }
std::vector<uint8_t> Avif() { return EncodeHeif(PatternPicture(48, 32, 4, 12), HeifCodec::kAv1); }

class DamagedWholePictures : public testing::TestWithParam<GoodFile> {};

// Cut anywhere before its last tenth, a file is refused; with any byte changed it is
// refused or read, without a fault (the sanitizers' build watches for those).
TEST_P(DamagedWholePictures, AreRefusedOrReadNeverFault) {
  const GoodFile& c = GetParam();
  if (std::string(c.kind) != "webp" && std::string(c.kind) != "gif" && !HasHeifEncoder(HeifCodec::kAv1)) {
    GTEST_SKIP() << "libheif has no encoder here";
  }
  const ScopedMemoryBudget budget(int64_t{256} << 20);
  const std::vector<uint8_t> good = c.make();
  TempFolder folder;
  const std::string path = folder.Path() + "/file";
  WriteBytes(path, good);
  ASSERT_EQ(ReadThrough(c.kind, path).verdict, Verdict::kRead) << ReadThrough(c.kind, path).message;
  const std::size_t step = std::max<std::size_t>(1, good.size() / 60);
  for (std::size_t length = 0; length < good.size() * 9 / 10; length += step) {
    WriteBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    const Outcome outcome = ReadThrough(c.kind, path);
    EXPECT_EQ(outcome.verdict, Verdict::kRefused) << "cut to " << length << " of " << good.size() << " bytes";
    EXPECT_FALSE(outcome.message.empty());
  }
  for (std::size_t at = 0; at < good.size(); at += step) {
    for (const uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(good[at] ^ 0x10)}) {
      std::vector<uint8_t> damaged = good;
      damaged[at] = value;
      WriteBytes(path, damaged);
      const Outcome outcome = ReadThrough(c.kind, path);
      if (outcome.verdict == Verdict::kRefused) {
        EXPECT_FALSE(outcome.message.empty());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedWholePictures,
                         testing::Values(GoodFile{"LosslessWebp", "webp", LosslessWebp},
                                         GoodFile{"LossyWebp", "webp", LossyWebp},
                                         GoodFile{"WebpWithChunks", "webp", ProfiledWebp},
                                         GoodFile{"InterlacedGif", "gif", Gif},
                                         GoodFile{"TurnedHeic", "heif", Heic},
                                         GoodFile{"DeepAvifWithAlpha", "avif", Avif}),
                         testing::PrintToStringParamName());

std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}

// A lossless WebP header of 16384 x 16384 pixels and a few bytes of data.
std::vector<uint8_t> WebpBomb() {
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
  const std::vector<uint8_t> size = Le32(4 + 8 + 13), chunk = Le32(13);
  file.insert(file.end(), size.begin(), size.end());
  file.insert(file.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  file.insert(file.end(), chunk.begin(), chunk.end());
  file.insert(file.end(), {0x2F, 0xFF, 0xFF, 0xFF, 0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 0});
  return file;
}

// A GIF screen of 65535 x 65535 pixels with a frame of one pixel.
std::vector<uint8_t> GifScreenBomb() {
  return {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
          ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
}

// A frame of 65535 x 65535 pixels on a screen of 10 x 10, from a few bytes of codes.
std::vector<uint8_t> GifFrameBomb() {
  return {'G', 'I', 'F', '8', '9', 'a', 10, 0, 10, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
          ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x44, 0x01, 0, ';'};
}

// A HEIF file whose images (the coded one and the grid around it) say they are
// 30000 x 30000 pixels.
std::vector<uint8_t> HeifBomb() {
  std::vector<uint8_t> file = EncodeHeif(PatternPicture(64, 48, 3), HeifCodec::kHevc);
  const std::string text(file.begin(), file.end());
  for (std::size_t ispe = text.find("ispe"); ispe != std::string::npos; ispe = text.find("ispe", ispe + 4)) {
    for (const std::size_t at : {ispe + 8, ispe + 12}) {
      const std::vector<uint8_t> side = {0, 0, 0x75, 0x30};
      std::copy(side.begin(), side.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  return file;
}

struct Bomb {
  const char* name;
  const char* kind;
  std::vector<uint8_t> (*make)();
  const char* message;  // the start of the refusal
};

void PrintTo(const Bomb& c, std::ostream* out) { *out << c.name; }

class WholePictureBombs : public testing::TestWithParam<Bomb> {};

TEST_P(WholePictureBombs, AreRefusedBeforeTheirPixelsAreAllocated) {
  const Bomb& c = GetParam();
  if (std::string(c.kind) == "heif" && !HasHeifEncoder(HeifCodec::kHevc)) GTEST_SKIP() << "libheif has no encoder here";
  const ScopedMemoryBudget budget(int64_t{256} << 20);
  TempFolder folder;
  const std::string path = folder.Path() + "/bomb";
  const std::vector<uint8_t> bomb = c.make();
  WriteBytes(path, bomb);
  allocation_meter::Reset();
  const int64_t before = allocation_meter::Current();
  const Outcome outcome = ReadThrough(c.kind, path);
  const int64_t peak = allocation_meter::Peak() - before;
  EXPECT_EQ(outcome.verdict, Verdict::kRefused);
  EXPECT_EQ(outcome.message.rfind(c.message, 0), 0u) << outcome.message;
  EXPECT_LT(peak, int64_t{4} << 20);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WholePictureBombs,
    testing::Values(Bomb{"WebpOf16384Squared", "webp", WebpBomb,
                         "Not enough memory to cut a picture of 16384 × 16384 pixels: it needs "},
                    Bomb{"GifScreenOf65535Squared", "gif", GifScreenBomb,
                         "Cannot decode GIF: picture of 65535 × 65535 pixels is too large to hold in memory"},
                    Bomb{"GifFrameOf65535Squared", "gif", GifFrameBomb,
                         "Cannot decode GIF: the file is too short for its frame of 65535 × 65535 pixels"},
                    Bomb{"HeifOf30000Squared", "heif", HeifBomb, "Not enough memory to cut a picture of 30000 × 30000 pixels: "}),
    testing::PrintToStringParamName());

// Codes a GIF decoder must refuse: after the clear code (4), a code (7) that names no
// string yet; giflib's own words say so.
TEST(HostileGif, RefusesACodeThatNamesNoString) {
  TempFolder folder;
  const std::string path = folder.Path() + "/bad-code.gif";
  WriteBytes(path, {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x81, 0, 0, 0, 0, 0, 9, 9, 9, 200, 200, 200, 255, 255, 255,
                    40, 40, 40, ',', 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 1, 0x3C, 0, ';'});
  const Outcome outcome = ReadThrough("gif", path);
  EXPECT_EQ(outcome.verdict, Verdict::kRefused);
  EXPECT_EQ(outcome.message.rfind("Cannot decode GIF: ", 0), 0u) << outcome.message;
}

}  // namespace

namespace {

// The files a fuzz target found of these kinds (tests/hostile/regressions), by their
// extension: each is refused with a message or read.
TEST(HostileRegressions, AreRefusedOrRead) {
  const ScopedMemoryBudget budget(int64_t{256} << 20);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(HOSTILE_REGRESSIONS_DIR)) {
    const PictureKind* kind = KindOfExtension(ExtensionOf(entry.path().string()), true);
    if (kind == nullptr || kind->open_rows == nullptr || kind->Opened()) continue;
    const Outcome outcome = ReadThrough(std::string(kind->name), entry.path().string());
    if (outcome.verdict == Verdict::kRefused) {
      EXPECT_FALSE(outcome.message.empty()) << entry.path();
    }
    ++files;
  }
  EXPECT_GE(files, 1);
}

}  // namespace
