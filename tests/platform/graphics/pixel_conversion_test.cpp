// The conversions of rows between layouts: every layout into kBgr8 (palette expanded,
// grey repeated, transparency laid on a background), 16-bit samples into 8 bits as
// libpng's png_set_scale_16 rounds them, and the same results when a row is converted
// in place.
#include "platform/graphics/pixel_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

// 16-bit samples as a row's bytes, in the machine's order.
Bytes Samples16(std::initializer_list<uint16_t> samples) {
  Bytes bytes(samples.size() * 2);
  std::size_t at = 0;
  for (const uint16_t sample : samples) {
    std::memcpy(bytes.data() + at, &sample, 2);
    at += 2;
  }
  return bytes;
}

const auto kPalette = std::make_shared<const Palette>(Palette{
    {255, 0, 0, 255},  // opaque red
    {0, 255, 0, 0},    // transparent green
    {0, 0, 255, 128},  // blue, half transparent
});

PixelLayout Layout(PixelChannels channels, uint8_t bits) { return PixelLayout{channels, bits, nullptr}; }

struct ConversionCase {
  std::string name;
  PixelLayout from;
  PixelLayout to;
  Bytes row;
  TColor background;
  Bytes expected;
};

void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class Conversions : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversions, GiveTheExpectedBytes) {
  const ConversionCase& c = GetParam();
  const auto width = static_cast<int32_t>(c.row.size() / c.from.BytesPerPixel());
  Bytes out(static_cast<std::size_t>(width) * c.to.BytesPerPixel(), 0xEE);
  ConvertRow(c.from, c.to, c.row.data(), width, out.data(), c.background);
  EXPECT_EQ(out, c.expected);
}

const PixelLayout kPaletteLayout{PixelChannels::kPalette, 8, kPalette};

INSTANTIATE_TEST_SUITE_P(
    Table, Conversions,
    testing::Values(
        ConversionCase{"Bgr8Unchanged", kBgr8, kBgr8, {1, 2, 3, 250, 251, 252}, clBlack, {1, 2, 3, 250, 251, 252}},
        ConversionCase{"Rgb8Reordered", Layout(PixelChannels::kRgb, 8), kBgr8, {10, 20, 30}, clBlack, {30, 20, 10}},
        ConversionCase{"Grey8Repeated", Layout(PixelChannels::kGrey, 8), kBgr8, {0, 77, 255}, clWhite,
                       {0, 0, 0, 77, 77, 77, 255, 255, 255}},
        // Opaque, transparent (the background: red 1, green 2, blue 3) and half.
        ConversionCase{"GreyAlpha8", Layout(PixelChannels::kGreyAlpha, 8), kBgr8, {77, 255, 77, 0, 255, 128},
                       RGB(1, 2, 3), {77, 77, 77, 3, 2, 1, 129, 129, 128}},
        // 0.2 of (200, 100, 0) on white: 40 + 204, 20 + 204, 0 + 204.
        ConversionCase{"Rgba8OverWhite", Layout(PixelChannels::kRgba, 8), kBgr8, {200, 100, 0, 51}, clWhite,
                       {204, 224, 244}},
        // 1 of 255 over black: 200 / 255 = 0.78 rounds up, 100 / 255 = 0.39 down.
        ConversionCase{"Rgba8NearlyTransparent", Layout(PixelChannels::kRgba, 8), kBgr8, {200, 100, 0, 1}, clBlack,
                       {0, 0, 1}},
        // png_set_scale_16's edges: 128 -> 0, 129 -> 1, 32896 -> 128, 65535 -> 255.
        ConversionCase{"Rgb16Rounded", Layout(PixelChannels::kRgb, 16), kBgr8,
                       Samples16({0x0080, 0x0081, 0x8080, 0xFFFF, 0x0000, 0x7F7F}), clBlack, {128, 1, 0, 127, 0, 255}},
        ConversionCase{"Grey16Rounded", Layout(PixelChannels::kGrey, 16), kBgr8, Samples16({0x0081, 0xFF7E}), clBlack,
                       {1, 1, 1, 254, 254, 254}},
        // Alpha 0 gives the background exactly, alpha 65535 the colour.
        ConversionCase{"Rgba16Extremes", Layout(PixelChannels::kRgba, 16), kBgr8,
                       Samples16({0x1234, 0x5678, 0x9ABC, 0, 0xFFFF, 0x8080, 0x0081, 0xFFFF}), RGB(10, 20, 30),
                       {30, 20, 10, 1, 128, 255}},
        // Half of white over black at 16 bits: 65535 * 32768 / 65535 = 32768 -> 128.
        ConversionCase{"GreyAlpha16Half", Layout(PixelChannels::kGreyAlpha, 16), kBgr8, Samples16({0xFFFF, 0x8000}),
                       clBlack, {128, 128, 128}},
        // Red opaque; green transparent (white); blue at 128 on white: 255, 127, 127.
        ConversionCase{"PaletteOverWhite", kPaletteLayout, kBgr8, {0, 1, 2}, clWhite,
                       {0, 0, 255, 255, 255, 255, 255, 127, 127}},
        ConversionCase{"PaletteIndexBeyondIsBlack", kPaletteLayout, kBgr8, {3, 255}, clWhite, {0, 0, 0, 0, 0, 0}},
        ConversionCase{"Rgba16To8", Layout(PixelChannels::kRgba, 16), Layout(PixelChannels::kRgba, 8),
                       Samples16({0x0080, 0x0081, 0xFFFF, 0x8080}), clBlack, {0, 1, 255, 128}},
        ConversionCase{"GreyAlpha16To8", Layout(PixelChannels::kGreyAlpha, 16), Layout(PixelChannels::kGreyAlpha, 8),
                       Samples16({0x7F7F, 0x8080, 0x0000, 0xFFFE}), clBlack, {127, 128, 0, 255}},
        ConversionCase{"PaletteTo8IsTheSame", kPaletteLayout, EightBitOf(kPaletteLayout), {2, 0, 1}, clBlack,
                       {2, 0, 1}}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

// libpng's rounding is the nearest 8-bit value of v / 257 (never a tie: 257 is odd).
TEST(Scale16To8, IsTheNearestEightBitValueForEverySample) {
  for (uint32_t v = 0; v <= 0xFFFF; ++v) {
    ASSERT_EQ(Scale16To8(static_cast<uint16_t>(v)), std::lround(v / 257.0)) << v;
  }
}

// The exact blend c * a + b * (255 - a) over 255, to the nearest (never a tie: 255 is
// odd), for every colour and alpha on three backgrounds.
TEST(Over8, IsTheNearestValueOfTheExactBlend) {
  for (const int background : {0, 77, 255}) {
    for (int a = 0; a <= 255; ++a) {
      for (int c = 0; c <= 255; ++c) {
        const double exact = (c * a + background * (255.0 - a)) / 255.0;
        ASSERT_EQ(Over8(static_cast<uint8_t>(c), static_cast<uint8_t>(a), static_cast<uint8_t>(background)),
                  std::lround(exact))
            << c << " " << a << " " << background;
      }
    }
  }
}

// A fully opaque 16-bit sample is the scaled sample; a transparent one the background;
// every other the nearest to the exact blend, for a spread of samples and alphas.
TEST(Over16To8, IsTheNearestValueOfTheExactBlend) {
  for (const int background : {0, 77, 255}) {
    for (uint32_t a = 0; a <= 0xFFFF; a += 257 * 3 + 1) {
      for (uint32_t c = 0; c <= 0xFFFF; c += 1009) {
        const double exact = c / 257.0 * a / 65535.0 + background * (65535.0 - a) / 65535.0;
        ASSERT_EQ(Over16To8(static_cast<uint16_t>(c), static_cast<uint16_t>(a), static_cast<uint8_t>(background)),
                  std::lround(exact))
            << c << " " << a << " " << background;
      }
    }
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
      ASSERT_EQ(Over16To8(static_cast<uint16_t>(c), 0xFFFF, static_cast<uint8_t>(background)),
                Scale16To8(static_cast<uint16_t>(c)));
      ASSERT_EQ(Over16To8(static_cast<uint16_t>(c), 0, static_cast<uint8_t>(background)), background);
    }
  }
}

TEST(Converts, TakesTheLayoutItselfItsEightBitsAndBgr8Only) {
  const PixelLayout rgba16 = Layout(PixelChannels::kRgba, 16);
  EXPECT_TRUE(Converts(rgba16, rgba16));
  EXPECT_TRUE(Converts(rgba16, Layout(PixelChannels::kRgba, 8)));
  EXPECT_TRUE(Converts(rgba16, kBgr8));
  EXPECT_FALSE(Converts(rgba16, Layout(PixelChannels::kRgb, 8)));
  EXPECT_FALSE(Converts(Layout(PixelChannels::kGrey, 8), Layout(PixelChannels::kGrey, 16)));
}

// A row converted where it lies (a buffer as wide as the wider of the two rows) is the
// row converted into other bytes, whether the pixels grow (grey, palette into kBgr8)
// or shrink (16 bits, alpha).
TEST(ConvertRow, InPlaceGivesTheSameRow) {
  const std::vector<std::pair<PixelLayout, PixelLayout>> pairs = {
      {Layout(PixelChannels::kGrey, 8), kBgr8},
      {Layout(PixelChannels::kGreyAlpha, 8), kBgr8},
      {kPaletteLayout, kBgr8},
      {Layout(PixelChannels::kGrey, 16), kBgr8},
      {Layout(PixelChannels::kRgba, 8), kBgr8},
      {Layout(PixelChannels::kRgba, 16), kBgr8},
      {Layout(PixelChannels::kRgb, 16), kBgr8},
      {Layout(PixelChannels::kRgba, 16), Layout(PixelChannels::kRgba, 8)},
      {Layout(PixelChannels::kGrey, 16), Layout(PixelChannels::kGrey, 8)},
  };
  std::mt19937 random(7);
  constexpr int32_t kWidth = 37;
  for (const auto& [from, to] : pairs) {
    const std::size_t wide = kWidth * std::max(from.BytesPerPixel(), to.BytesPerPixel());
    Bytes row(wide);
    for (uint8_t& byte : row) byte = static_cast<uint8_t>(random());
    if (from.channels == PixelChannels::kPalette) {
      for (uint8_t& byte : row) byte %= 3;
    }
    Bytes apart(kWidth * to.BytesPerPixel());
    ConvertRow(from, to, row.data(), kWidth, apart.data(), RGB(9, 99, 199));
    ConvertRow(from, to, row.data(), kWidth, row.data(), RGB(9, 99, 199));
    EXPECT_EQ(Bytes(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(apart.size())), apart)
        << static_cast<int>(from.channels) << "/" << int{from.bits};
  }
}

}  // namespace
