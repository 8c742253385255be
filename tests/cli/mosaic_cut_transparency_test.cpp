// mosaic-cut with pictures that have transparency (RGBA PNG files of 8 and 16 bits made
// by ImageMagick from samples made here): BMP fragments are refused before anything is
// written unless --background is given, which lays each pixel on the colour, the exact
// blend rounded to the nearest 8-bit value, compared here with the samples the picture
// was made of; without --format the fragments keep the picture's kind. Skipped while
// the program reads no PNG picture (and the last while its PNG writer keeps no
// transparency).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/fragment_layout.h"
#include "platform/formats/kinds.h"
#include "support/external_tools.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 40;
constexpr int kHeight = 20;

// Sample c of pixel (x, y), alpha last, of `bits` bits: every alpha from clear to
// opaque across, colours that differ from pixel to pixel.
uint32_t SampleAt(int x, int y, int c, int bits) {
  const uint32_t max = bits == 8 ? 255 : 65535;
  if (c == 3) return x == 0 ? 0 : x == kWidth - 1 ? max : (x * 6151 + y * 257) % (max + 1);
  return (x * 911 + y * 3571 + c * 40503) % (max + 1);
}

// The raw samples, big-endian for 16 bits, as ImageMagick's rgba: reads them.
Bytes RawSamples(int bits) {
  Bytes raw;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 4; ++c) {
        const uint32_t value = SampleAt(x, y, c, bits);
        if (bits == 16) raw.push_back(static_cast<uint8_t>(value >> 8));
        raw.push_back(static_cast<uint8_t>(value));
      }
    }
  }
  return raw;
}

// The exact blend over an 8-bit background sample, to the nearest 8-bit value.
uint8_t Blend(uint32_t colour, uint32_t alpha, int bits, int background) {
  const double max = bits == 8 ? 255.0 : 65535.0;
  return static_cast<uint8_t>(std::lround(colour / max * 255.0 * (alpha / max) + background * (1.0 - alpha / max)));
}

// The pixel (x, y) of a 24-bit BMP file, blue, green, red.
std::array<uint8_t, 3> BmpPixel(const std::vector<unsigned char>& file, int width, int height, int x, int y) {
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  const std::size_t at = 54 + stride * static_cast<std::size_t>(height - 1 - y) + 3 * static_cast<std::size_t>(x);
  return {file[at], file[at + 1], file[at + 2]};
}

class Transparency : public testing::TestWithParam<int> {
 protected:
  PixelLayout Rgba() const { return {PixelChannels::kRgba, static_cast<uint8_t>(GetParam()), nullptr}; }

  void SetUp() override {
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (SniffedKind(png) == nullptr) GTEST_SKIP() << "mosaic-cut reads no PNG picture in this build";
    work_ = root_.Path();
    const Bytes raw = RawSamples(GetParam());
    WriteTextFile(work_ + "/sheet.rgba", std::string(raw.begin(), raw.end()));
    // PNG32: and PNG64: ask for RGBA of 8 and 16 bits, whatever the samples hold.
    ASSERT_TRUE(RunTool({"convert", "-size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-depth",
                         std::to_string(GetParam()), "-endian", "MSB", "rgba:" + work_ + "/sheet.rgba",
                         (GetParam() == 8 ? "PNG32:" : "PNG64:") + work_ + "/sheet.png"}));
  }

  ProgramOutcome Run(const std::vector<std::string>& arguments) {
    return RunProgram(MOSAIC_CUT, work_, arguments, {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "LANG=C"});
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
};

TEST_P(Transparency, BmpFragmentsAreRefusedWithoutABackground) {
  const ProgramOutcome outcome = Run({"-f", "bmp", "-o", "out", "2", "2", "sheet.png"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.rfind("mosaic-cut: sheet.png: BMP fragments keep no transparency: lay the picture on a "
                              "colour with --background COLOR",
                              0),
            0u)
      << outcome.err;
  // The kinds that keep it, from the table.
  for (const PictureKind* kind : KindsKeepingTransparency(Rgba())) {
    EXPECT_NE(outcome.err.find(std::string(kind->name)), std::string::npos) << outcome.err;
  }
  EXPECT_FALSE(std::filesystem::exists(work_ + "/out"));
}

TEST_P(Transparency, ABackgroundIsLaidUnderEveryPixel) {
  const ProgramOutcome outcome = Run({"-f", "bmp", "--background", "#1e90c8", "-o", "out", "2", "2", "sheet.png"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const int background[3] = {0xc8, 0x90, 0x1e};  // blue, green, red
  for (int k = 0; k < 4; ++k) {
    const std::vector<unsigned char> file = FileBytes(work_ + "/out/" + std::to_string(k + 1) + ".bmp");
    ASSERT_EQ(file.size(), 54 + 60u * 10) << k;
    for (int y = 0; y < kHeight / 2; ++y) {
      for (int x = 0; x < kWidth / 2; ++x) {
        const int px = (k % 2) * kWidth / 2 + x;
        const int py = (k / 2) * kHeight / 2 + y;
        const uint32_t alpha = SampleAt(px, py, 3, GetParam());
        const std::array<uint8_t, 3> expected = {Blend(SampleAt(px, py, 2, GetParam()), alpha, GetParam(), background[0]),
                                                 Blend(SampleAt(px, py, 1, GetParam()), alpha, GetParam(), background[1]),
                                                 Blend(SampleAt(px, py, 0, GetParam()), alpha, GetParam(), background[2])};
        ASSERT_EQ(BmpPixel(file, kWidth / 2, kHeight / 2, x, y), expected) << "fragment " << k + 1 << " at " << x << ", " << y;
      }
    }
  }
}

TEST_P(Transparency, FragmentsKeepThePicturesKindByDefault) {
  const std::optional<PixelLayout> kept = FragmentLayoutOf(*KindNamed("png"), Rgba());
  if (!kept || DropsTransparency(Rgba(), *kept)) GTEST_SKIP() << "the PNG writer keeps no transparency in this build";
  const ProgramOutcome outcome = Run({"-o", "out", "2", "2", "sheet.png"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(FolderEntries(work_ + "/out"), (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png"}));
}

INSTANTIATE_TEST_SUITE_P(Depths, Transparency, testing::Values(8, 16),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Bits"; });

}  // namespace
