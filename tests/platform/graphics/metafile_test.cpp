// Metafiles are drawn part by part: any part holds exactly the pixels the whole picture
// has there, a part far inside a huge frame holds what a small picture of just that
// part holds, the whole picture can be drawn at another size, and a canvas draws only
// the part that lands on it.
#include "platform/graphics/metafile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/formats/emf/emf_reader.h"
#include "platform/formats/wmf/wmf_reader.h"
#include "platform/graphics/bitmap.h"
#include "support/metafile_writer.h"
#include "support/sample_files.h"

using namespace mosaic;

namespace {

constexpr TColor kRed = RGB(200, 30, 60);
constexpr TColor kBlue = RGB(10, 90, 250);
constexpr TColor kGreen = RGB(20, 200, 40);

// Shapes inside `picture` (logical units are pixels): a rectangle, an ellipse and a
// triangle, placed relative to its top left corner.
template <class Writer>
void DrawShapes(Writer& writer, TPoint at) {
  writer.FillRectangle({at.X + 10, at.Y + 10, at.X + 80, at.Y + 80}, kRed);
  writer.FillEllipse({at.X + 100, at.Y + 10, at.X + 190, at.Y + 90}, kBlue);
  writer.FillPolygon({{at.X, at.Y + 100}, {at.X + 30, at.Y + 100}, {at.X, at.Y + 70}}, kGreen);
}

std::unique_ptr<TGraphic> Wmf(const TRect& picture, TPoint shapes) {
  WmfWriter writer(true, picture, 96);
  DrawShapes(writer, shapes);
  return LoadMetafileGraphic(writer.Finish());
}

std::unique_ptr<TGraphic> Emf(const TRect& picture, TPoint shapes) {
  EmfWriter writer(picture);
  DrawShapes(writer, shapes);
  return LoadEnhancedMetafileGraphic(writer.Finish());
}

using Loader = std::function<std::unique_ptr<TGraphic>(const TRect&, TPoint)>;

struct Kind {
  const char* name;
  Loader load;
  // Levels an edge pixel may differ by between a part and the whole. Windows metafiles
  // are drawn without smoothing and agree exactly. Enhanced ones go through the SVG
  // renderer, which smooths edges: an edge pixel's coverage, computed from coordinates
  // moved by the part's offset in floating point, may come out one level apart.
  int tolerance;
};

const Kind kKinds[] = {{"Wmf", Wmf, 0}, {"Emf", Emf, 2}};

const TMetafile& AsMetafile(const std::unique_ptr<TGraphic>& graphic) {
  const auto* metafile = dynamic_cast<const TMetafile*>(graphic.get());
  if (metafile == nullptr) throw std::runtime_error("not a metafile");
  return *metafile;
}

bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

// Empty when `part` holds the pixels of `whole` from (left, top) on, alpha and colour
// (weighted by alpha, as it is drawn) within `tolerance`; otherwise the first difference.
std::string CompareWithPart(const PixelBuffer& part, const PixelBuffer& whole, int32_t left, int32_t top,
                            int tolerance) {
  for (int32_t y = 0; y < part.height; ++y) {
    for (int32_t x = 0; x < part.width; ++x) {
      const int32_t wx = left + x, wy = top + y;
      const int a = AlphaAt(part, x, y), b = AlphaAt(whole, wx, wy);
      const uint8_t* p = part.Row(y) + 3 * static_cast<std::size_t>(x);
      const uint8_t* q = whole.Row(wy) + 3 * static_cast<std::size_t>(wx);
      bool same = Near(a, b, tolerance);
      for (int channel = 0; channel < 3; ++channel) {
        same = same && Near((p[channel] * a + 127) / 255, (q[channel] * b + 127) / 255, tolerance);
      }
      if (!same) {
        return "differs at " + std::to_string(x) + ", " + std::to_string(y) + ": alpha " + std::to_string(a) +
               ", whole " + std::to_string(b);
      }
    }
  }
  return {};
}

struct PartCase {
  const char* name;
  TRect area;
  TRect clipped;  // the part of the 200 x 100 picture it covers
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

const PartCase kParts[] = {
    {"Whole", {0, 0, 200, 100}, {0, 0, 200, 100}},
    {"Inside", {37, 11, 121, 77}, {37, 11, 121, 77}},
    {"AcrossTheBottomRight", {150, 50, 260, 130}, {150, 50, 200, 100}},
    {"AcrossTheTopLeft", {-20, -10, 30, 75}, {0, 0, 30, 75}},
    {"LastPixel", {199, 99, 200, 100}, {199, 99, 200, 100}},
    {"OneRow", {0, 85, 200, 86}, {0, 85, 200, 86}},
    {"Outside", {250, 0, 300, 50}, {200, 0, 200, 50}},
};

class MetafilePart : public testing::TestWithParam<std::tuple<Kind, PartCase>> {};

TEST_P(MetafilePart, HoldsThePixelsOfTheWholePictureThere) {
  const auto& [kind, c] = GetParam();
  const auto graphic = kind.load({0, 0, 200, 100}, {0, 0});
  const auto whole = graphic->Image();
  const auto part = AsMetafile(graphic).ImagePart(c.area);
  ASSERT_EQ(part->width, c.clipped.Width());
  ASSERT_EQ(part->height, c.clipped.Height());
  ASSERT_EQ(part->alpha.size(), static_cast<std::size_t>(part->width) * part->height);
  EXPECT_EQ(CompareWithPart(*part, *whole, c.clipped.Left, c.clipped.Top, kind.tolerance), "");
}

INSTANTIATE_TEST_SUITE_P(Parts, MetafilePart, testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kParts)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

class MetafileKind : public testing::TestWithParam<Kind> {};

// A frame of 20000 x 20000 pixels, the shapes near its far corner: the part there is
// what a picture framed around just that part shows whole. Nothing as large as the
// frame is drawn.
TEST_P(MetafileKind, FarPartOfAHugeFrameIsThePictureOfThatPart) {
  const TPoint far{19000, 19000};
  const auto huge = GetParam().load({0, 0, 20000, 20000}, far);
  ASSERT_EQ(huge->Width(), 20000);
  ASSERT_EQ(huge->Height(), 20000);
  const auto small = GetParam().load({far.X, far.Y, far.X + 200, far.Y + 100}, far);
  ASSERT_EQ(small->Width(), 200);
  const auto expected = small->Image();
  const auto part = AsMetafile(huge).ImagePart({far.X, far.Y, far.X + 200, far.Y + 100});
  ASSERT_EQ(part->width, 200);
  ASSERT_EQ(part->height, 100);
  EXPECT_EQ(CompareWithPart(*part, *expected, 0, 0, GetParam().tolerance), "");
  EXPECT_EQ(ColorAt(*part, 45, 45), kRed);
  EXPECT_EQ(AlphaAt(*part, 5, 5), 0);
}

// Drawn at its own size the scaled picture is the picture; at half the size the shapes
// are where they are halved.
TEST_P(MetafileKind, IsDrawnWholeAtAnotherSize) {
  const auto graphic = GetParam().load({0, 0, 200, 100}, {0, 0});
  const TMetafile& metafile = AsMetafile(graphic);
  const auto same = metafile.ImageScaled(200, 100);
  const auto whole = graphic->Image();
  ASSERT_EQ(same->ByteCount(), whole->ByteCount());
  EXPECT_EQ(std::memcmp(same->data.get(), whole->data.get(), whole->ByteCount()), 0);
  EXPECT_EQ(same->alpha, whole->alpha);

  const auto half = metafile.ImageScaled(100, 50);
  ASSERT_EQ(half->width, 100);
  ASSERT_EQ(half->height, 50);
  EXPECT_EQ(ColorAt(*half, 22, 22), kRed);
  EXPECT_EQ(ColorAt(*half, 72, 25), kBlue);
  EXPECT_EQ(ColorAt(*half, 2, 48), kGreen);
  EXPECT_EQ(AlphaAt(*half, 97, 2), 0);
  EXPECT_EQ(AlphaAt(*half, 45, 25), 0);
}

// A canvas draws a metafile as it would draw the metafile's whole pixels, partly off
// the surface on every side.
TEST_P(MetafileKind, CanvasDrawsItLikeItsWholePixels) {
  const auto graphic = GetParam().load({0, 0, 200, 100}, {0, 0});
  const auto whole = graphic->Image();
  for (const TPoint at : {TPoint{-30, -20}, TPoint{50, 40}, TPoint{-150, 10}}) {
    TBitmap drawn;
    drawn.SetSize(120, 70);
    drawn.Canvas().Brush.Color = RGB(90, 90, 90);
    drawn.Canvas().FillRect(drawn.Canvas().ClipRect());
    drawn.Canvas().Draw(at.X, at.Y, *graphic);
    for (int32_t y = 0; y < 70; ++y) {
      for (int32_t x = 0; x < 120; ++x) {
        const int32_t sx = x - at.X, sy = y - at.Y;
        const bool inside = sx >= 0 && sy >= 0 && sx < 200 && sy < 100;
        TColor expected = RGB(90, 90, 90);
        if (inside) {
          const unsigned a = AlphaAt(*whole, sx, sy);
          const TColor c = ColorAt(*whole, sx, sy);
          const auto mix = [a](unsigned over, unsigned under) { return (over * a + under * (255 - a) + 127) / 255; };
          expected = RGB(mix(RedOf(c), 90), mix(GreenOf(c), 90), mix(BlueOf(c), 90));
        }
        const TColor got = drawn.Canvas().Pixel(x, y);
        const int tolerance = GetParam().tolerance;
        ASSERT_TRUE(Near(RedOf(got), RedOf(expected), tolerance) && Near(GreenOf(got), GreenOf(expected), tolerance) &&
                    Near(BlueOf(got), BlueOf(expected), tolerance))
            << x << ", " << y << " drawn at " << at.X << ", " << at.Y << ": " << got << ", expected " << expected;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MetafileKind, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
