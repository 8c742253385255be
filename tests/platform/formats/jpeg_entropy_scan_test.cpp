#include "platform/formats/jpeg/jpeg_entropy_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_bands.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "platform/formats/jpeg/jpeg_rows.h"
#include "platform/formats/jpeg/jpeg_session.h"
#include "platform/system/file_reader.h"
#include "platform/system/usable_cores.h"
#include "support/jpeg_writer.h"
#include "support/refused_threads.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

JpegChunkAt InMemory(const Bytes& file) {
  return [&file](std::size_t offset) {
    return offset < file.size() ? std::span<const uint8_t>(file).subspan(offset) : std::span<const uint8_t>();
  };
}

// A file's header read by libjpeg, and where its coded data begins.
struct Header {
  JpegSession session;
  std::size_t data_start = 0;
};

std::unique_ptr<Header> ReadHeader(const Bytes& jpeg) {
  auto header = std::make_unique<Header>();
  if (!CreateSession(header->session) || !ReadFileHeader(header->session, jpeg)) {
    ADD_FAILURE() << header->session.errors.message;
    return nullptr;
  }
  header->data_start = static_cast<std::size_t>(header->session.cinfo.src->next_input_byte - jpeg.data());
  return header;
}

std::shared_ptr<const JpegEntropyScan> ScanOf(const Bytes& jpeg, int threads) {
  const std::unique_ptr<Header> header = ReadHeader(jpeg);
  if (header == nullptr) return nullptr;
  return JpegEntropyScan::Of(header->session.cinfo, header->data_start, jpeg.size(),
                             [&jpeg] { return InMemory(jpeg); }, threads);
}

// The picture, or the decoder's message.
struct Outcome {
  std::shared_ptr<PixelBuffer> pixels;
  std::string error;
};

Outcome Decode(const Bytes& jpeg, int threads) {
  try {
    return Outcome{DecodeJpeg(jpeg, threads), ""};
  } catch (const EInvalidGraphic& error) {
    return Outcome{nullptr, error.what()};
  }
}

// Empty when the rows from `first` of `whole` are those of `rows`, `count` of them.
std::string RowsDiffer(const PixelBuffer& whole, int32_t first, const std::vector<uint8_t>& rows, int32_t count) {
  for (int32_t y = 0; y < count; ++y) {
    for (std::size_t i = 0; i < whole.Stride(); ++i) {
      if (rows[static_cast<std::size_t>(y) * whole.Stride() + i] != whole.Row(first + y)[i]) {
        return "first difference in row " + std::to_string(first + y) + " at byte " + std::to_string(i);
      }
    }
  }
  return "";
}

// Sharp steps between light and dark every MCU row: DC differences of the largest
// sizes at the start of rows.
uint8_t DcJumps(int x, int y, int channel) {
  const bool light = ((y / 16) + (x / 64)) % 2 == 0;
  return static_cast<uint8_t>(light ? 255 - channel * 3 : channel * 2);
}

// Noise in every pixel: many coded bytes, 0xFF among them.
uint8_t Noise(int x, int y, int channel) {
  uint32_t hash = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u ^
                  static_cast<uint32_t>(channel) * 97u;
  hash ^= hash >> 13;
  hash *= 0x5bd1e995u;
  return static_cast<uint8_t>(hash >> 24);
}

JpegRecipe With(JpegRecipe recipe, bool optimize, uint8_t (*pixel)(int, int, int) = nullptr, int quality = 85) {
  recipe.optimize = optimize;
  recipe.pixel = pixel;
  recipe.quality = quality;
  return recipe;
}

struct ScanCase {
  std::string name;
  JpegRecipe recipe;
};

void PrintTo(const ScanCase& scan_case, std::ostream* out) { *out << scan_case.name; }

class JpegEntropyScanFiles : public ::testing::TestWithParam<ScanCase> {};

// A band from every row the pre-scan found, to every later row end, decodes on its own
// to the rows of the one-piece decode: what the streamed cutting reads.
TEST_P(JpegEntropyScanFiles, EveryBandGivesTheOnePieceRows) {
  const Bytes jpeg = EncodeJpeg(GetParam().recipe);
  const Outcome whole = Decode(jpeg, 1);
  ASSERT_NE(whole.pixels, nullptr) << whole.error;
  const std::unique_ptr<Header> header = ReadHeader(jpeg);
  ASSERT_NE(header, nullptr);
  const std::span<const uint8_t> head(jpeg.data(), header->data_start);
  const std::optional<JpegBandLayout> layout = JpegBandLayout::Of(header->session.cinfo, head, InMemory(jpeg));
  ASSERT_TRUE(layout.has_value());
  const int32_t height = whole.pixels->height;
  const int32_t mcu_height = header->session.cinfo.num_components == 1 ? 8 : 8 * header->session.cinfo.max_v_samp_factor;
  std::vector<int32_t> edges;
  for (int32_t y = 0; y < height; y += mcu_height / 2 + 3) edges.push_back(y);
  edges.push_back(height);
  int bands = 0;
  for (std::size_t a = 0; a + 1 < edges.size(); ++a) {
    for (std::size_t b = a + 1; b < edges.size(); b += 1 + edges.size() / 12) {
      const JpegBand band = layout->BandFor(edges[a], edges[b]);
      std::vector<uint8_t> rows(whole.pixels->Stride() * static_cast<std::size_t>(edges[b] - edges[a]));
      SCOPED_TRACE("rows " + std::to_string(edges[a]) + " to " + std::to_string(edges[b]));
      ASSERT_TRUE(DecodeJpegBand(head, InMemory(jpeg), band, edges[b] == height,
                                 RowDestination{rows.data(), whole.pixels->Stride()}));
      EXPECT_EQ(RowsDiffer(*whole.pixels, edges[a], rows, edges[b] - edges[a]), "");
      bands += band.scan != nullptr ? 1 : 0;
    }
  }
  // Bands below the top start from re-made data, but in a picture of one MCU row.
  EXPECT_EQ(bands > 0, height > mcu_height);
}

// The windows' bands, on every band count, give the one-piece bytes, with threads and
// without any.
TEST_P(JpegEntropyScanFiles, WindowsBandsGiveTheOnePieceBytes) {
  const Bytes jpeg = EncodeJpeg(GetParam().recipe);
  const Outcome whole = Decode(jpeg, 1);
  ASSERT_NE(whole.pixels, nullptr) << whole.error;
  for (const int threads : {2, 3, 5, 16}) {
    const Outcome banded = Decode(jpeg, threads);
    ASSERT_NE(banded.pixels, nullptr) << banded.error;
    EXPECT_EQ(RowsDiffer(*whole.pixels, 0, std::vector<uint8_t>(banded.pixels->data.get(), banded.pixels->data.get() +
                                                                                                 banded.pixels->ByteCount()),
                         whole.pixels->height),
              "")
        << "threads " << threads;
  }
  const RefusedThreads refused;
  const Outcome alone = Decode(jpeg, 6);
  ASSERT_NE(alone.pixels, nullptr) << alone.error;
  EXPECT_EQ(RowsDiffer(*whole.pixels, 0,
                       std::vector<uint8_t>(alone.pixels->data.get(), alone.pixels->data.get() + alone.pixels->ByteCount()),
                       whole.pixels->height),
            "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, JpegEntropyScanFiles,
    ::testing::Values(ScanCase{"Full444", Recipe(96, 301, 3, 1, 1)}, ScanCase{"Sub422", Recipe(203, 290, 3, 2, 1)},
                      ScanCase{"Sub420", Recipe(190, 333, 3, 2, 2)}, ScanCase{"Sub440", Recipe(77, 250, 3, 1, 2)},
                      ScanCase{"Grey", Recipe(61, 277, 1, 1, 1)}, ScanCase{"Cmyk", Recipe(48, 170, 4, 1, 1)},
                      ScanCase{"OneMcuRow", Recipe(333, 16, 3, 2, 2)}, ScanCase{"OnePixel", Recipe(1, 1, 3, 2, 2)},
                      ScanCase{"OddSizes", Recipe(17, 219, 3, 2, 2)},
                      ScanCase{"Optimised420", With(Recipe(160, 300, 3, 2, 2), true)},
                      ScanCase{"OptimisedGrey", With(Recipe(64, 300, 1, 1, 1), true)},
                      ScanCase{"DcJumps", With(Recipe(128, 320, 3, 2, 2), false, DcJumps, 100)},
                      ScanCase{"DcJumpsOptimised", With(Recipe(128, 320, 3, 2, 2), true, DcJumps, 100)},
                      ScanCase{"NoiseStuffed", With(Recipe(120, 400, 3, 1, 1), false, Noise, 98)}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

// In a picture of noise some rows begin in a stuffed 0xFF byte, which the re-made data
// of their bands must copy unstuffed and stuff again.
TEST(JpegEntropyScan, SomeRowsOfNoiseBeginInAStuffedByte) {
  const Bytes jpeg = EncodeJpeg(With(Recipe(120, 400, 3, 1, 1), false, Noise, 98));
  const std::shared_ptr<const JpegEntropyScan> scan = ScanOf(jpeg, 1);
  ASSERT_NE(scan, nullptr);
  int stuffed = 0;
  for (const JpegEntropyPoint& point : scan->Points()) stuffed += jpeg[point.byte] == 0xFF ? 1 : 0;
  EXPECT_GT(stuffed, 0);
}

// An optimised table holds codes only for the DC sizes the picture uses: a row whose
// first DC value, coded whole, needs a size without a code cannot start a band, and the
// rows around it serve instead.
TEST(JpegEntropyScan, RowsWhoseFirstDcCannotBeCodedAgainAreLeftOut) {
  const Bytes jpeg = EncodeJpeg(With(Recipe(128, 320, 3, 2, 2), true, DcJumps, 100));
  const std::shared_ptr<const JpegEntropyScan> scan = ScanOf(jpeg, 1);
  ASSERT_NE(scan, nullptr);
  EXPECT_LT(scan->Points().size(), 320u / 16 - 1);
}

// The pre-scan on several threads, from guessed offsets, finds the same rows, bits and
// predictions as on one, and so it does when no thread can start.
TEST(JpegEntropyScan, SeveralThreadsFindTheSameLayout) {
  const Bytes jpeg = EncodeJpeg(With(Recipe(1200, 1600, 3, 2, 2), false, Noise, 95));
  ASSERT_GT(jpeg.size(), std::size_t{2} << 20);  // several stretches of data
  const std::shared_ptr<const JpegEntropyScan> one = ScanOf(jpeg, 1);
  ASSERT_NE(one, nullptr);
  const auto same = [&](const JpegEntropyScan& other) {
    if (other.Points().size() != one->Points().size()) return false;
    for (std::size_t i = 0; i < one->Points().size(); ++i) {
      const JpegEntropyPoint& a = one->Points()[i];
      const JpegEntropyPoint& b = other.Points()[i];
      if (a.mcu_row != b.mcu_row || a.data_bit != b.data_bit || a.byte != b.byte || a.bit != b.bit || a.dc != b.dc) {
        return false;
      }
    }
    return true;
  };
  for (const int threads : {2, 3, 4, 9, 15}) {
    const std::shared_ptr<const JpegEntropyScan> several = ScanOf(jpeg, threads);
    ASSERT_NE(several, nullptr) << "threads " << threads;
    EXPECT_EQ(several->Stretches(), std::min(threads, 8)) << "threads " << threads;
    EXPECT_TRUE(same(*several)) << "threads " << threads;
  }
  // Guesses that may not keep every state: each stretch walked again from its true state.
  JpegEntropyScan::SetLimitsForTesting(1, 0);
  for (const int threads : {2, 3, 9}) {
    const std::shared_ptr<const JpegEntropyScan> several = ScanOf(jpeg, threads);
    ASSERT_NE(several, nullptr) << "threads " << threads;
    EXPECT_EQ(several->Stretches(), threads == 2 ? 1 : std::min(threads, 8)) << "threads " << threads;
    EXPECT_TRUE(same(*several)) << "threads " << threads;
  }
  JpegEntropyScan::SetLimitsForTesting(0, 0);
  const RefusedThreads refused;
  const std::shared_ptr<const JpegEntropyScan> alone = ScanOf(jpeg, 8);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->Stretches(), 8);
  EXPECT_TRUE(same(*alone));
}

struct Refusal {
  std::string name;
  Bytes (*make)();
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

Bytes WithBytesBeforeTheEnd(Bytes jpeg, std::initializer_list<uint8_t> bytes) {
  jpeg.insert(jpeg.end() - 2, bytes);
  return jpeg;
}

class JpegEntropyScanRefusals : public ::testing::TestWithParam<Refusal> {};

// Files the pre-scan gives no layout for decode in one piece, as before.
TEST_P(JpegEntropyScanRefusals, GiveNoLayoutAndTheOnePieceOutcome) {
  const Bytes jpeg = GetParam().make();
  EXPECT_EQ(ScanOf(jpeg, 1), nullptr);
  EXPECT_EQ(ScanOf(jpeg, 8), nullptr);
  const Outcome whole = Decode(jpeg, 1);
  const Outcome banded = Decode(jpeg, 8);
  EXPECT_EQ(banded.error, whole.error);
  ASSERT_EQ(banded.pixels == nullptr, whole.pixels == nullptr);
  if (whole.pixels != nullptr) {
    EXPECT_EQ(RowsDiffer(*whole.pixels, 0,
                         std::vector<uint8_t>(banded.pixels->data.get(),
                                              banded.pixels->data.get() + banded.pixels->ByteCount()),
                         whole.pixels->height),
              "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JpegEntropyScanRefusals,
    ::testing::Values(
        Refusal{"Progressive", [] { return EncodeJpeg(Progressive(Recipe(160, 400, 3, 2, 2))); }},
        Refusal{"Arithmetic",
                [] {
                  JpegRecipe recipe = Recipe(160, 400, 3, 2, 2);
                  recipe.arithmetic = true;
                  return EncodeJpeg(recipe);
                }},
        Refusal{"RestartMarkers", [] { return EncodeJpeg(Recipe(160, 400, 3, 2, 2, 1)); }},
        Refusal{"BytesAfterTheData", [] { return WithBytesBeforeTheEnd(EncodeJpeg(Recipe(160, 400, 3, 2, 2)), {0x12, 0x34}); }},
        Refusal{"StuffedByteAfterTheData",
                [] { return WithBytesBeforeTheEnd(EncodeJpeg(Recipe(160, 400, 3, 2, 2)), {0xFF, 0x00}); }},
        Refusal{"NoEndMarker",
                [] {
                  Bytes jpeg = EncodeJpeg(Recipe(160, 400, 3, 2, 2));
                  jpeg.resize(jpeg.size() - 2);
                  return jpeg;
                }},
        // Bytes without 0xFF after it: none of them is data.
        Refusal{"EndMarkerInsideTheData",
                [] {
                  Bytes jpeg = EncodeJpeg(Recipe(160, 400, 3, 2, 2));
                  const std::size_t at = jpeg.size() / 2;
                  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), {0xFF, 0xD9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
                  return jpeg;
                }},
        Refusal{"MarkerInsideTheData",
                [] {
                  Bytes jpeg = EncodeJpeg(Recipe(160, 400, 3, 2, 2));
                  const std::size_t at = jpeg.size() / 2;
                  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), {0xFF, 0xFE, 0x00, 0x02});
                  return jpeg;
                }}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// Damage anywhere in the coded data (cut short, bits flipped, bytes overwritten): the
// decode in bands gives the one-piece outcome, message or bytes, with the pre-scan on
// one thread and on several, from guesses that keep every state or not.
class JpegEntropyScanDamage : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() > 0) JpegEntropyScan::SetLimitsForTesting(GetParam() == 1 ? 0 : 1, 4096);
  }
  void TearDown() override { JpegEntropyScan::SetLimitsForTesting(0, 0); }
};

INSTANTIATE_TEST_SUITE_P(Guesses, JpegEntropyScanDamage, ::testing::Values(0, 1, 2), [](const auto& info) {
  return std::string(info.param == 0 ? "OneThread" : info.param == 1 ? "KeepingStates" : "WalkingAgain");
});

TEST_P(JpegEntropyScanDamage, DamagedFilesGiveTheOnePieceOutcome) {
  const Bytes original = EncodeJpeg(With(Recipe(200, 480, 3, 2, 2), true));
  const std::unique_ptr<Header> header = ReadHeader(original);
  ASSERT_NE(header, nullptr);
  const std::size_t data_start = header->data_start;
  if (GetParam() > 0) {
    const std::shared_ptr<const JpegEntropyScan> scan = ScanOf(original, 7);
    ASSERT_NE(scan, nullptr);
    EXPECT_GT(scan->Stretches(), 1);
  }
  uint32_t random = 4242;
  const auto next = [&random] { return random = random * 1103515245u + 12345u; };
  int refused = 0;
  int decoded = 0;
  for (int variant = 0; variant < 150; ++variant) {
    Bytes jpeg = original;
    const std::size_t at = data_start + (next() >> 8) % (jpeg.size() - data_start);
    switch (variant % 3) {
      case 0:
        jpeg.resize(at);
        break;
      case 1:
        jpeg[at] = static_cast<uint8_t>(jpeg[at] ^ (1u << (next() >> 29)));
        break;
      default:
        for (std::size_t i = at; i < at + 6 && i < jpeg.size(); ++i) jpeg[i] = static_cast<uint8_t>(next() >> 24);
        break;
    }
    const Outcome whole = Decode(jpeg, 1);
    for (const int threads : {2, 7}) {
      const Outcome banded = Decode(jpeg, threads);
      EXPECT_EQ(banded.error, whole.error) << "variant " << variant;
      ASSERT_EQ(banded.pixels == nullptr, whole.pixels == nullptr) << "variant " << variant;
      if (whole.pixels != nullptr) {
        EXPECT_EQ(RowsDiffer(*whole.pixels, 0,
                             std::vector<uint8_t>(banded.pixels->data.get(),
                                                  banded.pixels->data.get() + banded.pixels->ByteCount()),
                             whole.pixels->height),
                  "")
            << "variant " << variant;
      }
    }
    (whole.pixels != nullptr ? decoded : refused) += 1;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(decoded, 0);
}

// The streamed rows of a file on disk without markers decode in bands, any rows on
// their own, each the one-piece rows; a damaged file raises the one-piece message.
TEST(JpegEntropyScan, StreamedRowsOfAFileOnDisk) {
  TempFolder folder;
  const std::string path = folder.Path() + "/picture.jpg";
  const Bytes jpeg = EncodeJpeg(With(Recipe(700, 900, 3, 2, 2), false, Noise, 90));
  WriteTextFile(path, std::string(jpeg.begin(), jpeg.end()));
  const Outcome whole = Decode(jpeg, 1);
  ASSERT_NE(whole.pixels, nullptr);
  const FileReader file(path);
  JpegRows rows(file);
  // On fewer cores the file is read in order: any rows still come, from the start.
  EXPECT_EQ(rows.InBands(), UsableCores() >= kMinCoresForPreScan);
  const std::size_t stride = whole.pixels->Stride();
  const std::vector<std::pair<int32_t, int32_t>> any_order{{500, 640}, {0, 33}, {880, 900}, {17, 18}};
  const std::vector<std::pair<int32_t, int32_t>> in_order{{0, 33}, {500, 640}, {880, 900}};
  for (const auto& [first, end] : rows.InBands() ? any_order : in_order) {
    std::vector<uint8_t> band(stride * static_cast<std::size_t>(end - first));
    rows.Read(first, end, RowDestination{band.data(), stride});
    EXPECT_EQ(RowsDiffer(*whole.pixels, first, band, end - first), "") << first << " to " << end;
  }

  Bytes damaged = jpeg;
  damaged.resize(jpeg.size() * 3 / 4);
  const Outcome refused = Decode(damaged, 1);
  ASSERT_EQ(refused.pixels, nullptr);
  const std::string cut_path = folder.Path() + "/cut.jpg";
  WriteTextFile(cut_path, std::string(damaged.begin(), damaged.end()));
  const FileReader cut_file(cut_path);
  try {
    JpegRows cut_rows(cut_file);
    std::vector<uint8_t> band(stride * 900);
    cut_rows.Read(0, 900, RowDestination{band.data(), stride});
    ADD_FAILURE() << "not refused";
  } catch (const EInvalidGraphic& error) {
    EXPECT_EQ(std::string(error.what()), refused.error);
  }
}

}  // namespace
