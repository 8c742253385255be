// The preview of a cut from a row source: the window's gaps and dotted lines at every
// edge of a cell, margins and spacing pale, overlap tinted red, each pixel the mean
// of those it stands for, and a picture read in bands of bounded size, never whole.
#include "core/cut_preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/errors.h"

using namespace mosaic;

namespace {

using Pixel = std::array<uint8_t, 3>;  // blue, green, red

Pixel PatternPixel(int32_t x, int32_t y) {
  return {static_cast<uint8_t>(x * 7 + y * 3), static_cast<uint8_t>(x * 5 + y * 11),
          static_cast<uint8_t>(x * 13 + y * 17)};
}

// A picture made up row by row as it is read, taken top-down as a JPEG file's rows are.
class MadeUpSource : public RowSource {
 public:
  MadeUpSource(int32_t width, int32_t height) : width_(width), height_(height) {}
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  bool AnyOrder() const override { return false; }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    EXPECT_EQ(first, next_) << "rows in order";
    widest_band = std::max<int64_t>(widest_band, int64_t{end - first} * static_cast<int64_t>(stride));
    for (int32_t y = first; y < end; ++y) {
      for (int32_t x = 0; x < width_; ++x) {
        const Pixel pixel = PatternPixel(x, y);
        std::copy(pixel.begin(), pixel.end(), into + static_cast<std::size_t>(y - first) * stride + 3 * x);
      }
    }
    next_ = end;
  }
  int32_t RowsRead() const { return next_; }
  int64_t widest_band = 0;

 private:
  int32_t width_;
  int32_t height_;
  int32_t next_ = 0;
};

Pixel At(const PixelBuffer& pixels, int32_t x, int32_t y) {
  const uint8_t* p = pixels.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

Pixel Pale(Pixel p) { return {uint8_t((p[0] + 255) / 2), uint8_t((p[1] + 255) / 2), uint8_t((p[2] + 255) / 2)}; }
Pixel Reddened(Pixel p) { return {uint8_t(p[0] / 2), uint8_t(p[1] / 2), uint8_t((p[2] + 255) / 2)}; }
constexpr Pixel kBlack{0, 0, 0};
constexpr Pixel kWhite{255, 255, 255};

// 20 x 12 pixels: two columns with margins of 2 and spacing of 2 (cells 2..9 and
// 11..18), two rows without (0..6, 6..12), and an overlap of 1 pixel.
GridLayout MarginsSpacingOverlap() {
  GridLayout layout;
  layout.width = 20;
  layout.height = 12;
  layout.cell_columns = {{2, 7}, {11, 7}};
  layout.columns = {{1, 9}, {10, 9}};
  layout.cell_rows = {{0, 6}, {6, 6}};
  layout.rows = {{0, 7}, {5, 7}};
  return layout;
}

struct PixelCase {
  const char* what;
  int32_t x, y;  // in the preview
  std::function<Pixel()> expected;
};

TEST(CutPreview, MarksMarginsSpacingAndOverlapBesideTheWindowsLines) {
  MadeUpSource source(20, 12);
  const std::shared_ptr<PixelBuffer> preview = DrawCutPreview(source, MarginsSpacingOverlap(), 100, nullptr);
  // Across: pieces 0..2, 2..9, 9..11, 11..18, 18..20 of the picture, a gap after each
  // but the last; down: 0..6 and 6..12 with one gap.
  ASSERT_EQ(preview->width, 24);
  ASSERT_EQ(preview->height, 13);
  EXPECT_EQ(source.RowsRead(), 12);
  const PixelCase cases[] = {
      {"left margin, in no tile", 0, 0, [] { return Pale(PatternPixel(0, 0)); }},
      {"left margin reached by the overlap", 1, 0, [] { return PatternPixel(1, 0); }},
      {"a tile's own pixel", 4, 2, [] { return PatternPixel(3, 2); }},
      {"spacing reached by the overlap", 11, 1, [] { return PatternPixel(9, 1); }},
      {"the second tile", 15, 8, [] { return PatternPixel(12, 7); }},
      {"right margin", 23, 3, [] { return Pale(PatternPixel(19, 3)); }},
      {"two rows of tiles share it", 4, 5, [] { return Reddened(PatternPixel(3, 5)); }},
      {"two rows share it, below the gap", 4, 7, [] { return Reddened(PatternPixel(3, 6)); }},
      {"margin beside the shared rows", 0, 5, [] { return Pale(PatternPixel(0, 5)); }},
      {"line down, pen", 2, 0, [] { return kBlack; }},
      {"line down, white", 10, 1, [] { return kWhite; }},
      {"line down below the line across", 13, 8, [] { return kBlack; }},
      {"line across, pen, over the lines down", 2, 6, [] { return kBlack; }},
      {"line across, white, over a line down", 21, 6, [] { return kWhite; }},
  };
  for (const PixelCase& c : cases) EXPECT_EQ(At(*preview, c.x, c.y), c.expected()) << c.what;
}

TEST(CutPreview, AScaledPixelIsTheRoundedMeanOfItsBlock) {
  // 400 x 208 in 2 x 2 tiles into 51 pixels across: 50 x 26 scaled pixels of 8 x 8.
  GridLayout layout;
  layout.width = 400;
  layout.height = 208;
  layout.columns = layout.cell_columns = {{0, 200}, {200, 200}};
  layout.rows = layout.cell_rows = {{0, 104}, {104, 104}};
  MadeUpSource source(400, 208);
  const std::shared_ptr<PixelBuffer> preview = DrawCutPreview(source, layout, 51, nullptr);
  ASSERT_EQ(preview->width, 51);
  ASSERT_EQ(preview->height, 27);
  for (const auto& [u, v] : {std::pair{0, 0}, {7, 3}, {24, 12}, {25, 13}, {49, 25}}) {
    int sums[3] = {};
    for (int y = v * 8; y < v * 8 + 8; ++y) {
      for (int x = u * 8; x < u * 8 + 8; ++x) {
        for (int c = 0; c < 3; ++c) sums[c] += PatternPixel(x, y)[c];
      }
    }
    const Pixel mean{uint8_t((sums[0] + 32) / 64), uint8_t((sums[1] + 32) / 64), uint8_t((sums[2] + 32) / 64)};
    EXPECT_EQ(At(*preview, u + (u >= 25 ? 1 : 0), v + (v >= 13 ? 1 : 0)), mean) << u << ", " << v;
  }
}

TEST(CutPreview, ReadsALargePictureInBandsOfBoundedSize) {
  // 20000 x 6000 pixels, 360 MB whole: read in bands of at most 4 MiB.
  GridLayout layout;
  layout.width = 20000;
  layout.height = 6000;
  layout.columns = layout.cell_columns = {{0, 10000}, {10000, 10000}};
  layout.rows = layout.cell_rows = {{0, 3000}, {3000, 3000}};
  MadeUpSource source(20000, 6000);
  const std::shared_ptr<PixelBuffer> preview = DrawCutPreview(source, layout, 1600, nullptr);
  EXPECT_EQ(preview->width, 1600);
  EXPECT_EQ(preview->height, 481);
  EXPECT_EQ(source.RowsRead(), 6000);
  EXPECT_LE(source.widest_band, int64_t{4} << 20);
}

TEST(CutPreview, RefusesASizeThatCannotGiveEveryTileAPixel) {
  GridLayout layout;
  layout.width = 400;
  layout.height = 10;
  for (int32_t c = 0; c < 100; ++c) layout.columns.push_back({c * 4, 4});
  layout.cell_columns = layout.columns;
  layout.rows = layout.cell_rows = {{0, 5}, {5, 5}};
  EXPECT_EQ(SmallestPreview(layout), 199);
  EXPECT_NO_THROW(PlanPreview(layout, 199));
  EXPECT_THROW(PlanPreview(layout, 198), EConvertError);
  MadeUpSource source(400, 10);
  EXPECT_THROW(DrawCutPreview(source, layout, 150, nullptr), EConvertError);
  EXPECT_EQ(source.RowsRead(), 0);
}

}  // namespace

namespace {

// A picture of one pixel's bytes everywhere, in any layout.
class UniformSource : public RowSource {
 public:
  UniformSource(int32_t width, int32_t height, PixelLayout layout, std::vector<uint8_t> pixel)
      : width_(width), height_(height), layout_(std::move(layout)), pixel_(std::move(pixel)) {}
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  const PixelLayout& Layout() const override { return layout_; }
  bool AnyOrder() const override { return false; }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    for (int32_t y = first; y < end; ++y) {
      for (int32_t x = 0; x < width_; ++x) {
        std::copy(pixel_.begin(), pixel_.end(), into + static_cast<std::size_t>(y - first) * stride + pixel_.size() * x);
      }
    }
  }

 private:
  int32_t width_;
  int32_t height_;
  PixelLayout layout_;
  std::vector<uint8_t> pixel_;
};

struct LayoutPreviewCase {
  const char* what;
  PixelLayout layout;
  std::vector<uint8_t> pixel;  // its bytes, in the machine's order for 16 bits
  Pixel shown;                 // blue, green, red
};

// A picture in another layout is shown in blue, green, red: 16-bit samples rounded as
// libpng rounds them, a palette index as its entry's colour, transparency on white.
TEST(CutPreview, ShowsEveryLayoutAsBlueGreenRed) {
  const uint16_t grey = 0x8080;  // 128
  std::vector<uint8_t> grey_bytes(2);
  std::memcpy(grey_bytes.data(), &grey, 2);
  const auto palette = std::make_shared<const Palette>(Palette{{0, 0, 0, 255}, {200, 100, 0, 51}});
  std::vector<LayoutPreviewCase> cases = {
      {"grey16", {PixelChannels::kGrey, 16, nullptr}, grey_bytes, {128, 128, 128}},
      {"rgb8", {PixelChannels::kRgb, 8, nullptr}, {10, 20, 30}, {30, 20, 10}},
      // 0.2 of (200, 100, 0) on white: 244, 224, 204.
      {"rgba8", {PixelChannels::kRgba, 8, nullptr}, {200, 100, 0, 51}, {204, 224, 244}},
  };
  PixelLayout palette_layout{PixelChannels::kPalette, 8, nullptr};
  palette_layout.palette = palette;
  cases.push_back({"palette", palette_layout, {1}, {204, 224, 244}});
  GridLayout layout;
  layout.width = 40;
  layout.height = 20;
  layout.columns = layout.cell_columns = {{0, 20}, {20, 20}};
  layout.rows = layout.cell_rows = {{0, 10}, {10, 10}};
  for (const LayoutPreviewCase& c : cases) {
    UniformSource source(40, 20, c.layout, c.pixel);
    const std::shared_ptr<PixelBuffer> preview = DrawCutPreview(source, layout, 100, nullptr);
    ASSERT_EQ(preview->width, 41) << c.what;
    for (const auto& [x, y] : {std::pair{0, 0}, {19, 9}, {21, 11}, {40, 20}}) {
      EXPECT_EQ(At(*preview, x, y), c.shown) << c.what << " at " << x << ", " << y;
    }
  }
}

}  // namespace
