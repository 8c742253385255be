// The rows mosaic-cut writes BMP fragments from, for pictures of every layout (made up
// in the test): a picture in the windows' layout as it is; one without transparency
// converted (grey repeated, palette expanded, 16-bit samples rounded); one with
// transparency refused without --background, with a message naming the kinds that
// keep it, and laid on the background with it, each pixel the exact blend rounded to
// the nearest.
#include "cli/fragment_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/fragment_layout.h"
#include "platform/base/errors.h"
#include "support/layout_source.h"

using namespace mosaic;
using mosaic::test::LayoutSource;

namespace {

using Bytes = std::vector<uint8_t>;

std::shared_ptr<const Palette> OpaquePalette() {
  return std::make_shared<const Palette>(Palette{{1, 2, 3, 255}, {250, 128, 0, 255}, {9, 99, 199, 255}});
}

PixelLayout Named(const std::string& name) {
  PixelLayout layout;
  if (name == "bgr8") return kBgr8;
  if (name == "rgb8") return {PixelChannels::kRgb, 8, nullptr};
  if (name == "grey16") return {PixelChannels::kGrey, 16, nullptr};
  if (name == "rgba8") return {PixelChannels::kRgba, 8, nullptr};
  if (name == "rgba16") return {PixelChannels::kRgba, 16, nullptr};
  if (name == "greyalpha8") return {PixelChannels::kGreyAlpha, 8, nullptr};
  layout.channels = PixelChannels::kPalette;
  layout.palette = name == "palette-opaque" ? OpaquePalette() : mosaic::test::MadeUpPalette(9);
  return layout;
}

uint16_t Sample16(const uint8_t* pixel, int index) {
  uint16_t value = 0;
  std::memcpy(&value, pixel + 2 * index, 2);
  return value;
}

// The exact blend of a sample of `colour` with alpha `alpha` (both of `max`) over an
// 8-bit background sample, as an 8-bit value: the nearest to c * a + b * (1 - a), with
// c and a as fractions of `max`.
uint8_t Blend(double colour, double alpha, double max, int background) {
  const double value = colour * alpha / max * 255.0 / max + background * (max - alpha) / max;
  return static_cast<uint8_t>(std::lround(value));
}

// Pixel x of a row in `layout` as blue, green, red on `background`, worked out here
// apart from the conversion code.
std::array<uint8_t, 3> Expected(const PixelLayout& layout, const uint8_t* row, int32_t x, TColor background) {
  const int bg[3] = {BlueOf(background), GreenOf(background), RedOf(background)};
  switch (layout.channels) {
    case PixelChannels::kBgr: {
      const uint8_t* p = row + 3 * x;
      return {p[0], p[1], p[2]};
    }
    case PixelChannels::kRgb: {
      const uint8_t* p = row + 3 * x;
      return {p[2], p[1], p[0]};
    }
    case PixelChannels::kGrey: {
      const auto grey = static_cast<uint8_t>(std::lround(Sample16(row, x) / 257.0));
      return {grey, grey, grey};
    }
    case PixelChannels::kGreyAlpha: {
      const uint8_t* p = row + 2 * x;
      return {Blend(p[0], p[1], 255, bg[0]), Blend(p[0], p[1], 255, bg[1]), Blend(p[0], p[1], 255, bg[2])};
    }
    case PixelChannels::kRgba: {
      if (layout.bits == 8) {
        const uint8_t* p = row + 4 * x;
        return {Blend(p[2], p[3], 255, bg[0]), Blend(p[1], p[3], 255, bg[1]), Blend(p[0], p[3], 255, bg[2])};
      }
      const uint8_t* p = row + 8 * x;
      const double a = Sample16(p, 3);
      return {Blend(Sample16(p, 2), a, 65535, bg[0]), Blend(Sample16(p, 1), a, 65535, bg[1]),
              Blend(Sample16(p, 0), a, 65535, bg[2])};
    }
    case PixelChannels::kPalette: {
      const PaletteEntry& e = (*layout.palette)[row[x]];
      return {Blend(e.blue, e.alpha, 255, bg[0]), Blend(e.green, e.alpha, 255, bg[1]), Blend(e.red, e.alpha, 255, bg[2])};
    }
  }
  return {};
}

struct RowsCase {
  std::string layout;
  bool background;  // --background #1e90c8 given
  enum { kAsItIs, kConverted, kRefused } outcome;
};

void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.layout << (c.background ? " on a background" : ""); }

class BmpFragmentRows : public testing::TestWithParam<RowsCase> {};

constexpr TColor kBackground = RGB(0x1e, 0x90, 0xc8);

TEST_P(BmpFragmentRows, AreThePicturesConvertedOrRefused) {
  const RowsCase& c = GetParam();
  LayoutSource picture(23, 5, Named(c.layout), true, 1);
  const PictureKind& bmp = *KindNamed("bmp");
  const std::optional<TColor> background = c.background ? std::optional<TColor>(kBackground) : std::nullopt;
  if (c.outcome == RowsCase::kRefused) {
    try {
      FragmentRows(picture, bmp, background);
      FAIL() << "not refused";
    } catch (const EConvertError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind("BMP fragments keep no transparency: lay the picture on a colour with --background COLOR",
                              0),
                0u)
          << message;
      // The kinds that keep it, from the table.
      for (const PictureKind* keeping : KindsKeepingTransparency(picture.Layout())) {
        EXPECT_NE(message.find(std::string(keeping->name)), std::string::npos) << message;
      }
    }
    return;
  }
  const std::unique_ptr<RowSource> rows = FragmentRows(picture, bmp, background);
  if (c.outcome == RowsCase::kAsItIs) {
    EXPECT_EQ(rows, nullptr);
    return;
  }
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(rows->Layout().IsBgr8());
  const std::size_t stride = rows->Stride();
  Bytes read(stride * 5);
  rows->Read(0, 5, read.data(), stride);
  for (int32_t y = 0; y < 5; ++y) {
    const Bytes original = picture.Expected(0, y, 23);
    for (int32_t x = 0; x < 23; ++x) {
      const std::array<uint8_t, 3> expected = Expected(picture.Layout(), original.data(), x, kBackground);
      const uint8_t* got = read.data() + stride * static_cast<std::size_t>(y) + 3 * x;
      ASSERT_EQ((std::array<uint8_t, 3>{got[0], got[1], got[2]}), expected) << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BmpFragmentRows,
    testing::Values(RowsCase{"bgr8", false, RowsCase::kAsItIs}, RowsCase{"bgr8", true, RowsCase::kAsItIs},
                    RowsCase{"rgb8", false, RowsCase::kConverted}, RowsCase{"grey16", false, RowsCase::kConverted},
                    RowsCase{"palette-opaque", false, RowsCase::kConverted},
                    RowsCase{"rgba8", false, RowsCase::kRefused}, RowsCase{"rgba16", false, RowsCase::kRefused},
                    RowsCase{"greyalpha8", false, RowsCase::kRefused}, RowsCase{"palette", false, RowsCase::kRefused},
                    RowsCase{"rgba8", true, RowsCase::kConverted}, RowsCase{"rgba16", true, RowsCase::kConverted},
                    RowsCase{"greyalpha8", true, RowsCase::kConverted}, RowsCase{"palette", true, RowsCase::kConverted}),
    [](const testing::TestParamInfo<RowsCase>& info) {
      std::string name;
      for (const char ch : info.param.layout) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name + (info.param.background ? "OnABackground" : "");
    });

}  // namespace
