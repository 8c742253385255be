#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "support/refused_threads.h"

using namespace mosaic;

namespace {

// Every pixel of a picture made in the test differs: red x, green y, blue 100.
TColor Source(int32_t x, int32_t y) { return RGB(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 100); }
constexpr TColor kBackground = RGB(250, 0, 0);

std::unique_ptr<TBitmap> Made(int32_t width, int32_t height, bool pattern) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) bitmap->Canvas().SetPixel(x, y, pattern ? Source(x, y) : kBackground);
  }
  return bitmap;
}

// The picture as rows of text, one character per pixel: '#' pen colour (black),
// '.' white, '-' background, '?' anything else.
std::vector<std::string> Drawing(const TBitmap& bitmap) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
      const TColor c = bitmap.Canvas().Pixel(x, y);
      row += c == clBlack ? '#' : c == clWhite ? '.' : c == kBackground ? '-' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Canvas, ClipRectIsTheWholePicture) {
  TBitmap bitmap;
  bitmap.SetSize(7, 3);
  EXPECT_EQ(bitmap.Canvas().ClipRect(), (TRect{0, 0, 7, 3}));
}

TEST(Canvas, FillRectUsesTheBrushAndClips) {
  auto bitmap = Made(5, 3, false);
  bitmap->Canvas().FillRect({-2, 1, 2, 9});  // white by default
  bitmap->Canvas().Brush.Color = clBlack;
  bitmap->Canvas().FillRect({4, -1, 10, 1});
  bitmap->Canvas().FillRect({3, 0, 3, 3});  // empty
  EXPECT_EQ(Drawing(*bitmap), (std::vector<std::string>{"----#", "..---", "..---"}));
}

TEST(Canvas, PixelOutsideReadsBlackAndSetPixelOutsideDoesNothing) {
  auto bitmap = Made(2, 2, false);
  EXPECT_EQ(bitmap->Canvas().Pixel(-1, 0), clBlack);
  EXPECT_EQ(bitmap->Canvas().Pixel(0, 2), clBlack);
  bitmap->Canvas().SetPixel(2, 0, clWhite);
  bitmap->Canvas().SetPixel(0, -1, clWhite);
  EXPECT_EQ(Drawing(*bitmap), (std::vector<std::string>{"--", "--"}));
}

// Equal-size copies: destination pixel (x, y) of the rectangle takes source pixel
// (x - dest.Left + source.Left, same for y) where both lie inside their pictures; the
// other destination pixels stay as they were.
struct EqualCopy {
  const char* name;
  TRect dest;
  TRect source;
};

void PrintTo(const EqualCopy& c, std::ostream* os) { *os << c.name; }

class CopyRectEqualSize : public testing::TestWithParam<EqualCopy> {};

TEST_P(CopyRectEqualSize, CopiesExactlyTheOverlap) {
  const auto source = Made(6, 5, true);
  const auto dest = Made(5, 4, false);
  const TRect d = GetParam().dest, s = GetParam().source;
  dest->Canvas().CopyRect(d, source->Canvas(), s);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const int32_t sx = x - d.Left + s.Left, sy = y - d.Top + s.Top;
      const bool copied = x >= d.Left && x < d.Right && y >= d.Top && y < d.Bottom && sx >= 0 && sx < 6 &&
                          sy >= 0 && sy < 5;
      EXPECT_EQ(dest->Canvas().Pixel(x, y), copied ? Source(sx, sy) : kBackground) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, CopyRectEqualSize,
    testing::Values(EqualCopy{"whole_tile", {0, 0, 2, 2}, {2, 1, 4, 3}},
                    EqualCopy{"into_the_middle", {1, 1, 4, 3}, {0, 0, 3, 2}},
                    EqualCopy{"source_left_and_top_outside", {0, 0, 4, 3}, {-2, -1, 2, 2}},
                    EqualCopy{"source_right_and_bottom_outside", {0, 0, 4, 4}, {4, 3, 8, 7}},
                    EqualCopy{"dest_outside_on_every_side", {-1, -1, 6, 5}, {0, 0, 7, 6}},
                    EqualCopy{"both_outside", {-3, 2, 3, 6}, {4, -2, 10, 2}},
                    EqualCopy{"entirely_outside_the_source", {0, 0, 2, 2}, {6, 0, 8, 2}},
                    EqualCopy{"entirely_outside_the_dest", {5, 0, 7, 2}, {0, 0, 2, 2}},
                    EqualCopy{"far_coordinates", {2147483000, 0, 2147483640, 2}, {0, 0, 640, 2}}),
    [](const testing::TestParamInfo<EqualCopy>& info) { return std::string(info.param.name); });

TEST(Canvas, CopyRectIntoASharedBitmapLeavesTheOtherSharer) {
  const auto source = Made(2, 2, true);
  TBitmap tile;
  tile.SetSize(2, 2);
  TBitmap fragment;
  fragment.Assign(tile);
  tile.Canvas().CopyRect({0, 0, 2, 2}, source->Canvas(), {0, 0, 2, 2});
  EXPECT_EQ(tile.Canvas().Pixel(1, 1), Source(1, 1));
  EXPECT_EQ(fragment.Canvas().Pixel(1, 1), clBlack);
}

TEST(Canvas, ACopyOutsideTheDestinationDoesNotUnshare) {
  const auto source = Made(2, 2, true);
  TBitmap tile;
  tile.SetSize(2, 2);
  TBitmap fragment;
  fragment.Assign(tile);
  tile.Canvas().CopyRect({5, 5, 7, 7}, source->Canvas(), {0, 0, 2, 2});
  EXPECT_EQ(tile.Image(), fragment.Image());
}

TEST(Canvas, CopyRectWithinOneBitmapReadsTheOriginalPixels) {
  const auto bitmap = Made(4, 4, true);
  bitmap->Canvas().CopyRect({1, 1, 4, 4}, bitmap->Canvas(), {0, 0, 3, 3});
  for (int32_t y = 1; y < 4; ++y) {
    for (int32_t x = 1; x < 4; ++x) EXPECT_EQ(bitmap->Canvas().Pixel(x, y), Source(x - 1, y - 1));
  }
  EXPECT_EQ(bitmap->Canvas().Pixel(0, 0), Source(0, 0));
}

TEST(Canvas, CopyRectOfOtherSizesSamplesTheNearestPixel) {
  const auto source = Made(4, 2, true);
  const auto dest = Made(8, 1, false);
  // 4 -> 8 wide: each source column twice; 2 -> 1 high: the centre of the destination
  // row falls on source row 1.
  dest->Canvas().CopyRect({0, 0, 8, 1}, source->Canvas(), {0, 0, 4, 2});
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(dest->Canvas().Pixel(x, 0), Source(x / 2, 1)) << x;
  // 4 -> 2 wide: destination pixels 0 and 1 sample source columns 1 and 3.
  const auto half = Made(2, 2, false);
  half->Canvas().CopyRect({0, 0, 2, 2}, source->Canvas(), {0, 0, 4, 2});
  EXPECT_EQ(half->Canvas().Pixel(0, 0), Source(1, 0));
  EXPECT_EQ(half->Canvas().Pixel(1, 1), Source(3, 1));
  // Scaled from a rectangle partly outside the source: those pixels stay.
  const auto edge = Made(4, 1, false);
  edge->Canvas().CopyRect({0, 0, 4, 1}, source->Canvas(), {-1, 0, 1, 1});
  EXPECT_EQ(edge->Canvas().Pixel(1, 0), kBackground);
  EXPECT_EQ(edge->Canvas().Pixel(2, 0), Source(0, 0));
}

// Rectangles spanning the whole coordinate range scale without overflow: a source
// 2^32 - 1 wide drawn 2^32 - 2 wide maps destination x = 0 to 4 onto source x + 1
// ((2 * (x + 2^31) + 1) * (2^32 - 1) div (2 * (2^32 - 2)) - 2^31 = x + 1).
TEST(Canvas, CopyRectScalesRectanglesAsWideAsTheCoordinates) {
  const auto source = Made(6, 1, true);
  const auto dest = Made(6, 1, false);
  dest->Canvas().CopyRect({INT32_MIN, 0, INT32_MAX - 1, 1}, source->Canvas(), {INT32_MIN, 0, INT32_MAX, 1});
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(dest->Canvas().Pixel(x, 0), Source(x + 1, 0)) << x;
  EXPECT_EQ(dest->Canvas().Pixel(5, 0), kBackground);  // source x = 6 is outside
}

TEST(Canvas, DrawCopiesUnscaledAndClips) {
  const auto picture = Made(3, 2, true);
  const auto dest = Made(4, 3, false);
  dest->Canvas().Draw(2, 1, *picture);   // right column clipped
  dest->Canvas().Draw(-2, -1, *picture);  // only picture pixel (2, 1) lands, at (0, 0)
  EXPECT_EQ(dest->Canvas().Pixel(0, 0), Source(2, 1));
  EXPECT_EQ(dest->Canvas().Pixel(2, 1), Source(0, 0));
  EXPECT_EQ(dest->Canvas().Pixel(3, 2), Source(1, 1));
  EXPECT_EQ(dest->Canvas().Pixel(1, 1), kBackground);
  EXPECT_EQ(dest->Canvas().Pixel(2, 0), kBackground);
}

// A 3 x 1 picture with alpha 0, 128 and 255, like an icon.
class Translucent : public TGraphic {
 public:
  Translucent() : pixels_(PixelBuffer::Allocate(3, 1)) {
    for (int i = 0; i < 9; ++i) pixels_->Row(0)[i] = 200;
    pixels_->alpha = {0, 128, 255};
  }
  int32_t Width() const override { return 3; }
  int32_t Height() const override { return 1; }
  std::shared_ptr<const PixelBuffer> Image() const override { return pixels_; }
  const char* KindName() const override { return "icon"; }

 private:
  std::shared_ptr<PixelBuffer> pixels_;
};

TEST(Canvas, DrawBlendsByAlpha) {
  TBitmap dest;
  dest.SetSize(3, 1);
  dest.Canvas().Brush.Color = RGB(10, 10, 10);
  dest.Canvas().FillRect(dest.Canvas().ClipRect());
  dest.Canvas().Draw(0, 0, Translucent());
  EXPECT_EQ(dest.Canvas().Pixel(0, 0), RGB(10, 10, 10));
  // (200 * 128 + 10 * 127 + 127) / 255 = 105
  EXPECT_EQ(dest.Canvas().Pixel(1, 0), RGB(105, 105, 105));
  EXPECT_EQ(dest.Canvas().Pixel(2, 0), RGB(200, 200, 200));
}

// DrawEach against one Draw after the other, on a picture tall enough for several
// threads: overlapping graphics (the later wins), graphics cut off at every edge or
// wholly outside, a translucent one over the others, and the picture drawn on itself.
struct DrawEachCase {
  const char* name;
  int32_t width;
  int32_t height;
};

void PrintTo(const DrawEachCase& c, std::ostream* os) { *os << c.name; }

class DrawEachTest : public testing::TestWithParam<DrawEachCase> {};

void ExpectDrawEachLikeDraws(const DrawEachCase& c, bool with_self);

TEST_P(DrawEachTest, EqualsOneDrawAfterTheOther) {
  for (const bool with_self : {false, true}) {
    SCOPED_TRACE(with_self ? "with the picture itself" : "other graphics only");
    ExpectDrawEachLikeDraws(GetParam(), with_self);
  }
}

// With no thread to be had, the calling thread draws every band: the same bytes.
TEST_P(DrawEachTest, EqualsOneDrawAfterTheOtherWhenNoThreadStarts) {
  const RefusedThreads refused;
  ExpectDrawEachLikeDraws(GetParam(), false);
}

void ExpectDrawEachLikeDraws(const DrawEachCase& c, bool with_self) {
  const std::unique_ptr<TBitmap> wide = Made(90, 150, true);
  const std::unique_ptr<TBitmap> tall = Made(40, 400, true);
  const Translucent translucent;
  TBitmap serial;
  serial.SetSize(c.width, c.height);
  serial.Canvas().Brush.Color = kBackground;
  serial.Canvas().FillRect(serial.Canvas().ClipRect());
  TBitmap banded;
  banded.Assign(serial);
  banded.Canvas().SetPixel(0, 0, kBackground);  // its own pixels, equal to serial's

  const auto placements_on = [&](const TBitmap& self) {
    return std::vector<TCanvas::Placement>{
        {5, 7, wide.get()},          {50, 100, tall.get()},   {-30, -20, wide.get()},
        {c.width - 10, 3, tall.get()}, {20, c.height - 60, wide.get()}, {c.width + 5, 0, wide.get()},
        {0, -500, tall.get()},       {30, 120, &translucent}, {10, 90, with_self ? &self : tall.get()},
        {60, 130, wide.get()}};
  };
  for (const TCanvas::Placement& p : placements_on(serial)) serial.Canvas().Draw(p.x, p.y, *p.graphic);
  banded.Canvas().DrawEach(placements_on(banded));

  const std::shared_ptr<const PixelBuffer> a = serial.Image();
  const std::shared_ptr<const PixelBuffer> b = banded.Image();
  ASSERT_EQ(a->ByteCount(), b->ByteCount());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a->ByteCount(); ++i) differing += a->data[i] != b->data[i];
  EXPECT_EQ(differing, 0u);
  // The drawing changed the picture: the third graphic covers the first one's corner.
  EXPECT_EQ(banded.Canvas().Pixel(5, 7), Source(35, 27));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DrawEachTest,
                         testing::Values(DrawEachCase{"Short", 120, 40}, DrawEachCase{"Tall", 130, 700},
                                         DrawEachCase{"TallerThanEveryGraphic", 75, 1300}),
                         [](const testing::TestParamInfo<DrawEachCase>& info) { return info.param.name; });

struct Line {
  const char* name;
  TPenStyle style;
  TPoint from, to;
  std::vector<std::string> drawing;
};

void PrintTo(const Line& l, std::ostream* os) { *os << l.name; }

class Lines : public testing::TestWithParam<Line> {};

TEST_P(Lines, DrawUpToButNotIncludingTheEndPoint) {
  const Line& line = GetParam();
  const auto bitmap = Made(7, 3, false);
  bitmap->Canvas().Pen.Style = line.style;
  bitmap->Canvas().MoveTo(line.from.X, line.from.Y);
  bitmap->Canvas().LineTo(line.to.X, line.to.Y);
  EXPECT_EQ(Drawing(*bitmap), line.drawing);
  EXPECT_EQ(bitmap->Canvas().PenPos(), line.to);
}

INSTANTIATE_TEST_SUITE_P(
    Pens, Lines,
    testing::Values(
        Line{"solid_horizontal", TPenStyle::psSolid, {1, 1}, {5, 1}, {"-------", "-####--", "-------"}},
        Line{"dotted_horizontal", TPenStyle::psDot, {0, 1}, {7, 1}, {"-------", "#.#.#.#", "-------"}},
        Line{"dotted_backwards", TPenStyle::psDot, {6, 0}, {0, 0}, {"-.#.#.#", "-------", "-------"}},
        Line{"dotted_vertical", TPenStyle::psDot, {3, 0}, {3, 3}, {"---#---", "---.---", "---#---"}},
        Line{"dots_counted_from_a_start_outside", TPenStyle::psDot, {-3, 2}, {9, 2},
             {"-------", "-------", ".#.#.#."}},
        Line{"general_bresenham", TPenStyle::psSolid, {0, 0}, {5, 2}, {"##-----", "--##---", "----#--"}},
        Line{"steep_dotted", TPenStyle::psDot, {6, 0}, {5, 3}, {"------#", "------.", "-----#-"}},
        Line{"zero_length", TPenStyle::psSolid, {2, 2}, {2, 2}, {"-------", "-------", "-------"}},
        Line{"entirely_outside", TPenStyle::psSolid, {0, 5}, {7, 5}, {"-------", "-------", "-------"}}),
    [](const testing::TestParamInfo<Line>& info) { return std::string(info.param.name); });

// A line of four billion pixels only walks the ones inside the picture, on the same
// dots and the same Bresenham steps as the whole line: y = round(x / 2), halves up.
TEST(Canvas, HugeLinesAreClippedNotWalked) {
  const auto bitmap = Made(7, 4, false);
  bitmap->Canvas().Pen.Style = TPenStyle::psDot;
  bitmap->Canvas().MoveTo(-2000000000, 0);
  bitmap->Canvas().LineTo(2000000000, 0);
  bitmap->Canvas().Pen.Style = TPenStyle::psSolid;
  bitmap->Canvas().MoveTo(-2000000000, -1000000000);
  bitmap->Canvas().LineTo(2000000000, 1000000000);
  EXPECT_EQ(Drawing(*bitmap), (std::vector<std::string>{"#.#.#.#", "-##----", "---##--", "-----##"}));
}

}  // namespace
