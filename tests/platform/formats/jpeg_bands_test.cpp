#include "platform/formats/jpeg/jpeg_bands.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "platform/formats/jpeg/jpeg_session.h"
#include "support/jpeg_writer.h"
#include "support/refused_threads.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<JpegBand> Plan(const Bytes& jpeg, int threads) {
  JpegSession session;
  if (!CreateSession(session) || !ReadFileHeader(session, jpeg)) {
    ADD_FAILURE() << session.errors.message;
    return {};
  }
  return PlanJpegBands(session.cinfo, jpeg, threads);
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

// Empty when both pictures have the same size and bytes.
std::string Difference(const PixelBuffer& banded, const PixelBuffer& whole) {
  if (banded.width != whole.width || banded.height != whole.height) return "sizes differ";
  for (int32_t y = 0; y < whole.height; ++y) {
    for (std::size_t i = 0; i < whole.Stride(); ++i) {
      if (banded.Row(y)[i] != whole.Row(y)[i]) {
        return "first difference in row " + std::to_string(y) + " at byte " + std::to_string(i);
      }
    }
  }
  return "";
}

struct BandCase {
  std::string name;
  JpegRecipe recipe;
  bool banded;  // whether the file qualifies for bands
};

void PrintTo(const BandCase& band_case, std::ostream* out) { *out << band_case.name; }

class JpegBandsDecode : public ::testing::TestWithParam<BandCase> {};

// Every band count gives the bytes of the one-thread decode, through the bands
// themselves (no silent fall-back) and through DecodeJpeg.
TEST_P(JpegBandsDecode, SameBytesAsOneThread) {
  const Bytes jpeg = EncodeJpeg(GetParam().recipe);
  const std::shared_ptr<PixelBuffer> whole = DecodeJpeg(jpeg, 1);
  for (const int threads : {2, 3, 4, 7, 16}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const std::vector<JpegBand> bands = Plan(jpeg, threads);
    EXPECT_EQ(!bands.empty(), GetParam().banded);
    if (!bands.empty()) {
      EXPECT_GE(bands.size(), 2u);
      EXPECT_LE(bands.size(), static_cast<std::size_t>(threads));
      // The kept rows cover the picture once, top to bottom.
      EXPECT_EQ(bands.front().kept_row, 0);
      for (std::size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].kept_row, bands[i - 1].end_row);
      EXPECT_EQ(bands.back().end_row, whole->height);
      const std::shared_ptr<PixelBuffer> banded = PixelBuffer::Allocate(whole->width, whole->height);
      ASSERT_TRUE(DecodeJpegBands(jpeg, bands, banded.get()));
      EXPECT_EQ(Difference(*banded, *whole), "");
    }
    EXPECT_EQ(Difference(*DecodeJpeg(jpeg, threads), *whole), "");
  }
}

// With no thread to be had, the calling thread decodes every band: the same bytes.
TEST_P(JpegBandsDecode, SameBytesWhenNoThreadStarts) {
  const Bytes jpeg = EncodeJpeg(GetParam().recipe);
  const std::shared_ptr<PixelBuffer> whole = DecodeJpeg(jpeg, 1);
  const RefusedThreads refused;
  const std::vector<JpegBand> bands = Plan(jpeg, 4);
  if (!bands.empty()) {
    const std::shared_ptr<PixelBuffer> banded = PixelBuffer::Allocate(whole->width, whole->height);
    ASSERT_TRUE(DecodeJpegBands(jpeg, bands, banded.get()));
    EXPECT_EQ(Difference(*banded, *whole), "");
  }
  EXPECT_EQ(Difference(*DecodeJpeg(jpeg, 4), *whole), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegBandsDecode,
    ::testing::Values(
        BandCase{"Subsampled420EveryRow", Recipe(203, 1100, 3, 2, 2, 1), true},
        BandCase{"Subsampled420EveryThirdRow", Recipe(160, 1300, 3, 2, 2, 3), true},
        BandCase{"Subsampled422EveryRow", Recipe(190, 700, 3, 2, 1, 1), true},
        BandCase{"Subsampled440EveryRow", Recipe(130, 1050, 3, 1, 2, 1), true},
        BandCase{"Subsampled411EveryRow", Recipe(250, 600, 3, 4, 1, 1), true},
        BandCase{"Full444EveryRow", Recipe(99, 555, 3, 1, 1, 1), true},
        BandCase{"GreyEveryRow", Recipe(77, 613, 1, 1, 1, 1), true},
        BandCase{"CmykEveryRow", Recipe(64, 480, 4, 1, 1, 1), true},
        // 13 MCUs a row, an interval of 1 or 5 MCUs: rows start intervals at every row or
        // every fifth row.
        BandCase{"EveryMcu", Recipe(200, 900, 3, 2, 2, 0, 1), true},
        BandCase{"FiveMcus", Recipe(200, 1500, 3, 2, 2, 0, 5), true},
        // Half a row: two intervals a row.
        BandCase{"HalfRows", Recipe(256, 800, 3, 2, 2, 0, 4), true},
        BandCase{"NoMarkers", Recipe(200, 1100, 3, 2, 2, 0), true},
        BandCase{"ProgressiveWithMarkers", Progressive(Recipe(200, 1100, 3, 2, 2, 1)), false},
        // Too few rows for two bands of eight MCU rows.
        BandCase{"TooShort", Recipe(300, 200, 3, 2, 2, 1), false}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return info.param.name; });

// Offsets of the restart markers (0xFF 0xD0 to 0xD7) of a file.
std::vector<std::size_t> MarkerOffsets(const Bytes& jpeg) {
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) offsets.push_back(i);
  }
  return offsets;
}

struct Damage {
  std::string name;
  void (*apply)(Bytes& jpeg);
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class JpegBandsDamage : public ::testing::TestWithParam<Damage> {};

// A damaged file with markers fails with the same message as the one-thread decode, or
// decodes to the same bytes, on every band count.
TEST_P(JpegBandsDamage, SameOutcomeAsOneThread) {
  const Bytes original = EncodeJpeg(Recipe(203, 1100, 3, 2, 2, 1));
  ASSERT_FALSE(Plan(original, 8).empty());
  const std::vector<std::size_t> markers = MarkerOffsets(original);
  // The damage at every eighth marker in turn, so that it meets the bands' edges.
  for (std::size_t pick = 0; pick < markers.size(); pick += 8) {
    Bytes jpeg = original;
    Bytes moved(jpeg.begin() + static_cast<std::ptrdiff_t>(markers[pick]), jpeg.end());
    jpeg.resize(markers[pick]);
    GetParam().apply(moved);  // the damage sees the file from the chosen marker on
    jpeg.insert(jpeg.end(), moved.begin(), moved.end());
    const Outcome whole = Decode(jpeg, 1);
    for (const int threads : {2, 5, 8}) {
      SCOPED_TRACE("marker " + std::to_string(pick) + ", threads " + std::to_string(threads));
      const Outcome banded = Decode(jpeg, threads);
      EXPECT_EQ(banded.error, whole.error);
      ASSERT_EQ(banded.pixels == nullptr, whole.pixels == nullptr);
      if (whole.pixels != nullptr) {
        EXPECT_EQ(Difference(*banded.pixels, *whole.pixels), "");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegBandsDamage,
    ::testing::Values(
        Damage{"MarkerNumberSkipped", [](Bytes& tail) { tail[1] = static_cast<uint8_t>(0xD0 + (tail[1] - 0xD0 + 1) % 8); }},
        Damage{"MarkerGone", [](Bytes& tail) { tail.erase(tail.begin(), tail.begin() + 2); }},
        Damage{"BytesBeforeMarker", [](Bytes& tail) { tail.insert(tail.begin(), {0x12, 0x34}); }},
        Damage{"BytesAfterMarker", [](Bytes& tail) { tail.insert(tail.begin() + 2, {0xAB, 0xCD, 0xEF}); }},
        Damage{"CodedBytesOverwritten",
               [](Bytes& tail) {
                 for (std::size_t i = 2; i < 40 && i < tail.size(); i += 3) tail[i] = static_cast<uint8_t>(i * 29);
               }},
        Damage{"CutAtMarker", [](Bytes& tail) { tail.resize(2); }},
        Damage{"EndMarkerAtMarker", [](Bytes& tail) { tail = {0xFF, 0xD9}; }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

// Bytes overwritten at spread-out places of a file with markers, headers included: the
// bands and the one-thread decode agree on every copy.
TEST(JpegBands, OverwrittenBytesGiveTheOneThreadOutcome) {
  const Bytes original = EncodeJpeg(Recipe(160, 900, 3, 2, 2, 1));
  uint32_t random = 777;
  const auto next = [&random] { return random = random * 1103515245u + 12345u; };
  int refused = 0;
  int decoded = 0;
  for (int variant = 0; variant < 120; ++variant) {
    Bytes jpeg = original;
    for (int hit = 0; hit < 1 + variant % 3; ++hit) {
      jpeg[2 + (next() >> 8) % (jpeg.size() - 2)] = static_cast<uint8_t>(next() >> 24);
    }
    const Outcome whole = Decode(jpeg, 1);
    const Outcome banded = Decode(jpeg, 6);
    EXPECT_EQ(banded.error, whole.error) << "variant " << variant;
    ASSERT_EQ(banded.pixels == nullptr, whole.pixels == nullptr) << "variant " << variant;
    if (whole.pixels != nullptr) {
      EXPECT_EQ(Difference(*banded.pixels, *whole.pixels), "") << "variant " << variant;
      ++decoded;
    } else {
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(decoded, 0);
}

}  // namespace
