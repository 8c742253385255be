// Enhanced and Windows metafiles: the picture is the frame at 96 dots per inch, the
// shapes are drawn in their colours on a transparent ground, damaged files are refused
// with a message naming the damage, and a metafile cannot become a bitmap.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/formats/emf/emf_reader.h"
#include "platform/formats/wmf/wmf_reader.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/picture.h"
#include "support/byte_writer.h"
#include "support/metafile_writer.h"
#include "support/sample_files.h"

using namespace mosaic;

namespace {

// Colours away from any named colour, so a renderer that rounds to named colours fails.
constexpr TColor kRed = RGB(200, 30, 60);
constexpr TColor kBlue = RGB(10, 90, 250);
constexpr TColor kGreen = RGB(20, 200, 40);

// How the scene's pixels become a file's logical units: scaled, moved, and with the
// y axis pointing up when `flip_y` (the picture being `height` pixels high).
struct Mapping {
  // A pixel p goes to origin + p * scale. With scale 10 and origin (1000, 500), pixel (10, 10)
  // becomes unit (1100, 600).
  int32_t scale = 1;
  TPoint origin;
  bool flip_y = false;
};

TPoint Logical(const Mapping& m, TPoint p) {
  // The flip mirrors about the scene's height of 100, so row 0 becomes 100 and row 100 becomes 0.
  // It happens before scaling and moving, so the origin is not mirrored.
  const int32_t y = m.flip_y ? 100 - p.Y : p.Y;
  return {m.origin.X + p.X * m.scale, m.origin.Y + y * m.scale};
}

// The corners are mapped one by one and not sorted again. With flip_y, the rectangle from row 10
// to row 80 gets a top of 90 and a bottom of 20.
TRect LogicalRect(const Mapping& m, const TRect& r) {
  const TPoint a = Logical(m, TPoint{r.Left, r.Top});
  const TPoint b = Logical(m, TPoint{r.Right, r.Bottom});
  return {a.X, a.Y, b.X, b.Y};
}

// The scene every rendering case draws: a 200 x 100 picture with a red rectangle, a
// blue ellipse and a green triangle in the bottom left corner.
template <class Writer>
void DrawScene(Writer& writer, const Mapping& m) {
  // Writer may be any class with these three Fill methods; both the EMF and the WMF writer fit, so
  // the two formats are tested with the same shapes. The probes below depend on these coordinates.
  writer.FillRectangle(LogicalRect(m, {10, 10, 80, 80}), kRed);
  writer.FillEllipse(LogicalRect(m, {100, 10, 190, 90}), kBlue);
  writer.FillPolygon({Logical(m, TPoint{0, 100}), Logical(m, TPoint{30, 100}), Logical(m, TPoint{0, 70})}, kGreen);
}

// One pixel to look at after rendering and what must be found there.
struct Probe {
  int32_t x, y;
  TColor color;  // ignored where transparent
  bool opaque;
};

// The points keep off the shapes' edges so that colours can be compared exactly. (102, 12) and
// (187, 88) lie inside the ellipse's bounding box but outside its curve, so an ellipse drawn as a
// rectangle fails. (11, 11) and (78, 78) sit just inside two corners of the red rectangle.
const Probe kSceneProbes[] = {
    {45, 45, kRed, true},   {11, 11, kRed, true},  {78, 78, kRed, true}, {145, 50, kBlue, true},
    {145, 12, kBlue, true}, {3, 97, kGreen, true}, {90, 50, 0, false},   {102, 12, 0, false},
    {187, 88, 0, false},    {195, 5, 0, false},    {50, 95, 0, false},   {5, 5, 0, false},
};

// The picture rectangle and the mapping are separate arguments, so a case can move the frame or
// scale the drawing independently; the caller has to keep them consistent.
std::vector<uint8_t> Emf(const TRect& picture, const Mapping& m) {
  EmfWriter writer(picture);
  DrawScene(writer, m);
  return writer.Finish();
}

// A placeable metafile of the scene at 960 units per inch (ten units to a pixel).
std::vector<uint8_t> PlaceableWmf(TPoint origin, bool window_records) {
  // 960 units per inch at 96 dots per inch are 10 units to a pixel, so the 2000 by 1000 bounding
  // box gives 200 by 100 pixels.
  const Mapping m{10, origin, false};
  WmfWriter writer(true, {origin.X, origin.Y, origin.X + 2000, origin.Y + 1000}, 960);
  if (window_records) {
    // Window records hold 16-bit numbers, so the origin must fit into an int16_t. They are written
    // before the scene because they apply to the records that follow.
    writer.SetWindowOrg(static_cast<int16_t>(origin.X), static_cast<int16_t>(origin.Y));
    writer.SetWindowExt(2000, 1000);
  }
  DrawScene(writer, m);
  return writer.Finish();
}

// The flag selects the loader for the file's format; the function builds the file when the test
// runs.
struct RenderCase {
  const char* name;
  bool enhanced;
  std::function<std::vector<uint8_t>()> file;
};

// Names the case in failure messages.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class MetafileRendering : public testing::TestWithParam<RenderCase> {};

TEST_P(MetafileRendering, DrawsTheShapesOnATransparentGround) {
  const RenderCase& c = GetParam();
  const auto graphic = c.enhanced ? LoadEnhancedMetafileGraphic(c.file()) : LoadMetafileGraphic(c.file());
  // The size is fatal if wrong, because the probes below are positions in a 200 by 100 picture.
  ASSERT_EQ(graphic->Width(), 200);
  ASSERT_EQ(graphic->Height(), 100);
  EXPECT_STREQ(graphic->KindName(), "metafile");
  // The kind name is text, so the class is checked as well.
  ASSERT_NE(dynamic_cast<const TMetafile*>(graphic.get()), nullptr);
  const auto image = graphic->Image();
  // One alpha byte for each pixel, 20000 in all; without them the transparent probes would have
  // nothing to read.
  ASSERT_EQ(image->alpha.size(), std::size_t{200 * 100});
  for (const Probe& p : kSceneProbes) {
    if (p.opaque) {
      EXPECT_EQ(ColorAt(*image, p.x, p.y), p.color) << p.x << ", " << p.y;
      EXPECT_EQ(AlphaAt(*image, p.x, p.y), 255) << p.x << ", " << p.y;
    } else {
      // Where nothing is drawn, just the alpha counts; the colour under a fully transparent pixel
      // is left open.
      EXPECT_EQ(AlphaAt(*image, p.x, p.y), 0) << p.x << ", " << p.y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Metafiles, MetafileRendering,
    testing::Values(RenderCase{"EmfAtTheOrigin", true,
                               [] {
                                 return Emf({0, 0, 200, 100}, {});
                               }},
                    // The frame, not the extent of what is drawn, is the picture.
                    RenderCase{"EmfFrameAwayFromTheOrigin", true,
                               [] {
                                 // The frame starts at (96, 48) and the drawing is moved by the
                                 // same amount, so the red rectangle begins at unit (106, 58) and
                                 // still lands on pixel (10, 10).
                                 return Emf({96, 48, 296, 148}, {1, {96, 48}});
                               }},
                    // Logical units of a reference device at 192 dots per inch: the frame, in 0.01 mm,
                    // still makes the picture 200 x 100.
                    RenderCase{"EmfReferenceDeviceAt192Dpi", true,
                               [] {
                                 // The scene is drawn at twice its size, so pixel (10, 10) is at
                                 // unit (20, 20). Just the device's pixel counts are patched
                                 // afterwards; the frame stays that of a 200 by 100 picture, and
                                 // the reader has to combine both to undo the doubling.
                                 auto bytes = Emf({0, 0, 200, 100}, {2, {0, 0}});
                                 PatchU32(bytes, EmfWriter::kDevicePixelsOffset, 1920);
                                 PatchU32(bytes, EmfWriter::kDevicePixelsOffset + 4, 1920);
                                 return bytes;
                               }},
                    RenderCase{"WmfPlaceable", false,
                               [] {
                                 return PlaceableWmf({0, 0}, true);
                               }},
                    RenderCase{"WmfPlaceableWithoutWindowRecords", false,
                               [] {
                                 // With no window records, the mapping from units to pixels has to
                                 // come from the placeable header's box.
                                 return PlaceableWmf({0, 0}, false);
                               }},
                    RenderCase{"WmfPlaceableAwayFromTheOrigin", false,
                               [] {
                                 // Box, window origin and shapes all move by (1000, 500), so the
                                 // picture must come out the same as at the origin.
                                 return PlaceableWmf({1000, 500}, true);
                               }},
                    RenderCase{"WmfWithoutPlaceableHeader", false,
                               [] {
                                 // No placeable header is written, so the size has to come from
                                 // the window extent, one unit to a pixel.
                                 WmfWriter writer(false, {}, 0);
                                 writer.SetWindowOrg(0, 0);
                                 writer.SetWindowExt(200, 100);
                                 DrawScene(writer, {});
                                 return writer.Finish();
                               }},
                    // The first window extent gives the size; a later one turns the y axis up.
                    RenderCase{"WmfWithoutPlaceableHeaderYUp", false,
                               [] {
                                 WmfWriter writer(false, {}, 0);
                                 // The order of these three records is the point of the case. With
                                 // origin 100 and extent -100, a logical y lands on row 100 - y:
                                 // pixel row 10 is written as y = 90 and comes back to row 10.
                                 writer.SetWindowExt(200, 100);
                                 writer.SetWindowOrg(0, 100);
                                 writer.SetWindowExt(200, -100);
                                 DrawScene(writer, {1, {0, 0}, true});
                                 return writer.Finish();
                               }},
                    // Records the player does not know are skipped.
                    RenderCase{"WmfWithUnknownRecords", false,
                               [] {
                                 WmfWriter writer(false, {}, 0);
                                 writer.SetWindowExt(200, 100);
                                 // Both records stand before the scene, so a player that stopped
                                 // at them or misjudged their length would lose the shapes.
                                 writer.Record(0x0B41, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // a bitmap copy with no bitmap
                                 writer.Record(0x0626, {1, 2, 3});                       // an escape
                                 DrawScene(writer, {});
                                 return writer.Finish();
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture of 17.6 million pixels is drawn in bands of rows; every band gets its
// part of a rectangle that crosses them all.
TEST(MetafileBands, LargePictureIsDrawnWhole) {
  // 4200 by 4200 is 17,640,000 pixels. The side also still fits the 16-bit numbers of a Windows
  // metafile.
  constexpr int32_t kSide = 4200;
  const TRect box{100, 100, kSide - 100, kSide - 100};
  WmfWriter wmf(false, {}, 0);
  wmf.SetWindowExt(kSide, kSide);
  wmf.FillRectangle(box, kRed);
  EmfWriter emf({0, 0, kSide, kSide});
  emf.FillRectangle(box, kRed);
  // Both formats go through the same checks, since each has its own reader.
  for (const auto& graphic : {LoadMetafileGraphic(wmf.Finish()), LoadEnhancedMetafileGraphic(emf.Finish())}) {
    ASSERT_EQ(graphic->Width(), kSide);
    ASSERT_EQ(graphic->Height(), kSide);
    const auto image = graphic->Image();
    // Every seventh row gives 600 samples down the middle column, enough to meet each band that is
    // at least seven rows high.
    for (int32_t y = 0; y < kSide; y += 7) {
      // Rows 102 to 4097 must be red and rows up to 98 or from 4102 must be clear. The few rows
      // around each edge are left out, so the test does not depend on how an edge is rounded.
      const bool inside = y > box.Top + 1 && y < box.Bottom - 2;
      const bool outside = y < box.Top - 1 || y > box.Bottom + 1;
      if (inside) {
        // A fatal check stops at the first wrong row, which a missing band would otherwise repeat
        // many times.
        ASSERT_EQ(AlphaAt(*image, kSide / 2, y), 255) << y;
        ASSERT_EQ(ColorAt(*image, kSide / 2, y), kRed) << y;
      } else if (outside) {
        ASSERT_EQ(AlphaAt(*image, kSide / 2, y), 0) << y;
      }
    }
  }
}

// A one-pixel pen draws the outline on the rectangle's first and last pixels, inside
// its right and bottom edges; the brush fills what lies within.
// A rounded rectangle in the default white brush: its corners stay transparent.
TEST(MetafileShapes, RoundedRectangleLeavesItsCornersOut) {
  WmfWriter writer(false, {}, 0);
  writer.SetWindowExt(100, 100);
  // No pen or brush is selected first, so the defaults apply. The corner size is a full diameter:
  // 40 gives a radius of 20, with the top left corner's centre at (30, 30).
  writer.Record(0x061C, {40, 40, 90, 90, 10, 10});  // corner height and width, then bottom, right, top, left
  const auto image = LoadMetafileGraphic(writer.Finish())->Image();
  // The middle of the shape and points one pixel inside the outline on each side; the outline
  // itself lies on pixels 10 and 89.
  for (const auto& [x, y] : {std::pair{50, 50}, {50, 11}, {11, 50}, {88, 50}, {50, 88}}) {
    EXPECT_EQ(AlphaAt(*image, x, y), 255) << x << ", " << y;
    EXPECT_EQ(ColorAt(*image, x, y), clWhite) << x << ", " << y;
  }
  // (12, 12) is about 25 pixels from the corner's centre at (30, 30), beyond the radius of 20. It
  // lies within the bounding rectangle, so square corners would fail. The last point is left of
  // the shape altogether.
  for (const auto& [x, y] : {std::pair{12, 12}, {87, 12}, {12, 87}, {87, 87}, {5, 50}}) {
    EXPECT_EQ(AlphaAt(*image, x, y), 0) << x << ", " << y;
  }
}

TEST(MetafileShapes, RectangleOutlineCoversItsEdgePixels) {
  WmfWriter writer(false, {}, 0);
  writer.SetWindowExt(40, 30);
  // The right and bottom edges are exclusive: for 10 to 30 the last column is 29, and for 5 to 25
  // the last row is 24. The first colour is the fill, the second the outline.
  writer.OutlinedRectangle({10, 5, 30, 25}, kBlue, kRed);
  const auto image = LoadMetafileGraphic(writer.Finish())->Image();
  // The points come in neighbouring pairs, such as 9 and 10 or 29 and 30 across, so an outline
  // shifted by one pixel in either direction fails.
  for (const Probe& p :
       {Probe{10, 15, kRed, true}, Probe{29, 15, kRed, true}, Probe{20, 5, kRed, true}, Probe{20, 24, kRed, true},
        Probe{11, 15, kBlue, true}, Probe{28, 23, kBlue, true}, Probe{9, 15, 0, false}, Probe{30, 15, 0, false},
        Probe{20, 25, 0, false}, Probe{20, 4, 0, false}}) {
    EXPECT_EQ(AlphaAt(*image, p.x, p.y), p.opaque ? 255 : 0) << p.x << ", " << p.y;
    // The colour is checked just where something is drawn; transparent probes carry 0 as a filler.
    if (p.opaque) {
      EXPECT_EQ(ColorAt(*image, p.x, p.y), p.color) << p.x << ", " << p.y;
    }
  }
}

// An EMF of one red square whose frame is replaced (in 0.01 mm).
std::vector<uint8_t> EmfWithFrame(const TRect& frame) {
  // The drawing records stay as they were, so the result shows that the frame alone decides the
  // size.
  return Patched(Emf({0, 0, 200, 100}, {}), [&](auto& b) {
    for (int i = 0; i < 4; ++i) {
      // Left, top, right and bottom follow one another as 32-bit numbers, four bytes apart. The
      // cast to unsigned keeps the bits of a negative value.
      const int32_t v[] = {frame.Left, frame.Top, frame.Right, frame.Bottom};
      PatchU32(b, EmfWriter::kFrameOffset + 4 * i, static_cast<uint32_t>(v[i]));
    }
  });
}

// A valid EMF with one more record, after the header and the pen selection.
std::vector<uint8_t> EmfWithRecord(uint32_t type, const std::vector<uint32_t>& words) {
  // The record is added first, so it stands at byte 120, the position the expected messages name.
  // Anything more the writer put in front would change those messages.
  EmfWriter writer({0, 0, 200, 100});
  writer.Record(type, words);
  return writer.Finish();
}

// The same rectangle is the bounding box and the one shape drawn, so the picture is filled
// whatever its origin.
std::vector<uint8_t> WmfWithBounds(const TRect& bounds, uint16_t units_per_inch) {
  WmfWriter writer(true, bounds, units_per_inch);
  writer.FillRectangle(bounds, kRed);
  return writer.Finish();
}

// Nothing is drawn: the window extent alone has to give the picture its size, and a negative
// extent counts by its magnitude.
std::vector<uint8_t> WmfWithWindowExtent(int16_t x, int16_t y) {
  WmfWriter writer(false, {}, 0);
  writer.SetWindowExt(x, y);
  return writer.Finish();
}

// Width and height are the expected pixels after rounding.
struct SizeCase {
  const char* name;
  bool enhanced;
  std::function<std::vector<uint8_t>()> file;
  int32_t width, height;
};

// Names the case in failure messages.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class MetafileSize : public testing::TestWithParam<SizeCase> {};

TEST_P(MetafileSize, IsTheFrameAt96DotsPerInch) {
  const SizeCase& c = GetParam();
  const auto graphic = c.enhanced ? LoadEnhancedMetafileGraphic(c.file()) : LoadMetafileGraphic(c.file());
  EXPECT_EQ(graphic->Width(), c.width);
  EXPECT_EQ(graphic->Height(), c.height);
  // The reported size comes from the header, the image from rendering; both must agree.
  EXPECT_EQ(graphic->Image()->width, c.width);
  EXPECT_EQ(graphic->Image()->height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Metafiles, MetafileSize,
    testing::Values(SizeCase{"EmfOneInchByHalf", true,
                             [] {
                               // The frame is in 0.01 mm, and 2540 of these make an inch: 2540 x
                               // 96 / 2540 = 96 and 1270 x 96 / 2540 = 48.
                               return EmfWithFrame({0, 0, 2540, 1270});
                             },
                             96, 48},
                    // 2646 x 96 / 2540 = 100.006, 1323 x 96 / 2540 = 50.003
                    SizeCase{"EmfRoundsToNearest", true,
                             [] {
                               return EmfWithFrame({0, 0, 2646, 1323});
                             },
                             100, 50},
                    SizeCase{"EmfFrameAwayFromTheOrigin", true,
                             [] {
                               // The size is the difference of the edges: 3540 - 1000 = 2540 and
                               // 3270 - 2000 = 1270, the same as a frame at the origin.
                               return EmfWithFrame({1000, 2000, 3540, 3270});
                             },
                             96, 48},
                    SizeCase{"WmfTwips", false,
                             [] {
                               // 1440 units make an inch here, so 1440 units give 96 pixels and
                               // 720 give 48.
                               return WmfWithBounds({0, 0, 1440, 720}, 1440);
                             },
                             96, 48},
                    SizeCase{"WmfNegativeOrigin", false,
                             [] {
                               // From -720 to 720 are 1440 units, one inch. The coordinates must
                               // be read as signed, or the box would come out inverted.
                               return WmfWithBounds({-720, -360, 720, 360}, 1440);
                             },
                             96, 48},
                    // 5 x 96 / 192 = 2.5 and 15 x 96 / 192 = 7.5: halves go to the even neighbour.
                    SizeCase{"WmfHalvesToEven", false,
                             [] {
                               return WmfWithBounds({0, 0, 5, 15}, 192);
                             },
                             2, 8},
                    SizeCase{"WmfWindowExtent", false, [] { return WmfWithWindowExtent(640, 480); }, 640, 480},
                    SizeCase{"WmfWindowExtentYUp", false, [] { return WmfWithWindowExtent(640, -480); }, 640, 480}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MetafileConversion, AssigningToABitmapRaisesTheConversionErrorAndKeepsTheBitmap) {
  // Both formats must give the same text, which speaks of a metafile in either case.
  for (const auto& graphic :
       {LoadEnhancedMetafileGraphic(Emf({0, 0, 200, 100}, {})), LoadMetafileGraphic(PlaceableWmf({0, 0}, true))}) {
    ExpectAssignRefused(*graphic, "Cannot assign a metafile to a bitmap");
  }
}

class DamagedMetafile : public testing::TestWithParam<DamageCase> {};

// The good file is loaded first so that there is a previous picture to keep. Its width of 200 is
// checked again at the end, after the refused load.
TEST_P(DamagedMetafile, IsRefusedAndThePreviousPictureStays) {
  const DamageCase& c = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  TPicture picture;
  picture.LoadFromFile(WriteSampleFile(folder, "good.wmf", PlaceableWmf({0, 0}, true)));
  // The extension comes from the case because loading from a file selects the reader by it; a
  // wrong one would test another reader or none.
  ExpectRefusedKeepingPrevious(picture, WriteSampleFile(folder, std::string("damaged.") + c.extension, c.file()),
                               c.message);
  EXPECT_EQ(picture.Width(), 200);
}

std::vector<uint8_t> GoodEmf() { return Emf({0, 0, 200, 100}, {}); }
std::vector<uint8_t> GoodWmf() { return PlaceableWmf({0, 0}, true); }
// Offsets into GoodWmf(), which starts with a placeable header: the ordinary header follows it,
// and the first record follows that one.
constexpr std::size_t kWmfHeader = WmfWriter::kPlaceableSize;
constexpr std::size_t kWmfFirstRecord = WmfWriter::kPlaceableSize + WmfWriter::kHeaderSize;

// Rows made with Patched start from a file that loads, so the damage named in the row is the
// reason for the refusal. The others are built with a writer when the fault lies in a record or in
// the size.
INSTANTIATE_TEST_SUITE_P(
    Metafiles, DamagedMetafile,
    testing::Values(
        DamageCase{"EmfEmpty", "emf", [] { return std::vector<uint8_t>{}; }, "Enhanced metafile header is truncated"},
        DamageCase{"EmfHeaderCut", "emf", [] { return Patched(GoodEmf(), [](auto& b) { b.resize(60); }); },
                   "Enhanced metafile header is truncated"},
        DamageCase{"EmfTruncated", "emf", [] { return Patched(GoodEmf(), [](auto& b) { b.resize(b.size() / 2); }); },
                   "Enhanced metafile is truncated"},
        DamageCase{"EmfBadSignature", "emf",
                   [] { return Patched(GoodEmf(), [](auto& b) { b[EmfWriter::kSignatureOffset] = 'X'; }); },
                   "Not an enhanced metafile: its signature is not \" EMF\""},
        DamageCase{"EmfNotAHeaderRecord", "emf", [] { return Patched(GoodEmf(), [](auto& b) { PatchU32(b, 0, 2); }); },
                   "Not an enhanced metafile: it does not start with a header record"},
        DamageCase{"EmfDescriptionPastTheHeader", "emf",
                   [] {
                     return Patched(GoodEmf(), [](auto& b) {
                       // 1000 characters of two bytes each from offset 100 would reach byte 2100,
                       // far past the header.
                       PatchU32(b, 60, 1000);  // characters
                       PatchU32(b, 64, 100);   // offset
                     });
                   },
                   "Enhanced metafile header points past its own end"},
        DamageCase{"EmfRecordPastTheEnd", "emf",
                   [] { return Patched(GoodEmf(), [](auto& b) { PatchU32(b, EmfWriter::kHeaderSize + 4, 0x100000); }); },
                   "runs past the end of the file"},
        DamageCase{"EmfRecordSizeZero", "emf",
                   [] { return Patched(GoodEmf(), [](auto& b) { PatchU32(b, EmfWriter::kHeaderSize + 4, 0); }); },
                   "has a bad size"},
        DamageCase{"EmfWithoutEndRecord", "emf",
                   [] {
                     return Patched(GoodEmf(), [](auto& b) {
                       // The end record is the last 20 bytes. The file size in the header is
                       // lowered to match; otherwise the file would be refused as truncated and
                       // the missing record would not be what is found.
                       b.resize(b.size() - 20);
                       PatchU32(b, EmfWriter::kFileSizeOffset, static_cast<uint32_t>(b.size()));
                     });
                   },
                   "Enhanced metafile ends without its end-of-file record"},
        // Records whose contents do not fit in them never reach the converter.
        DamageCase{"EmfPolygonLongerThanItsRecord", "emf",
                   [] {
                     // The fifth word announces 1000 points of four bytes each, while the record
                     // holds a single one, (5, 5).
                     return EmfWithRecord(86, {0, 0, 10, 10, 1000, 0x00050005});
                   },
                   "Enhanced metafile record 86 at byte 120 is too short for its contents"},
        DamageCase{"EmfPolygonsUseMorePointsThanHeld", "emf",
                   [] {
                     // Two polygons and three points in all are announced, but the two polygons
                     // take 2 + 2 = 4. Each count fits by itself, so the reader has to add them
                     // up.
                     return EmfWithRecord(91, {0, 0, 10, 10, 2, 3, 2, 2, 0, 0, 0});
                   },
                   "Enhanced metafile record 91 at byte 120 draws more points than it holds"},
        DamageCase{"EmfRecordShorterThanItsType", "emf",
                   [] {
                     // Four words after type and size make a record of 24 bytes, less than the
                     // fixed part of this type, which the next case fills with 80.
                     return EmfWithRecord(81, {0, 0, 10, 10});
                   },
                   "Enhanced metafile record 81 at byte 120 is too short for its contents"},
        DamageCase{"EmfBitmapPastItsRecord", "emf",
                   [] {
                     // 18 words and the 8 bytes of type and size make 80 bytes, exactly the fixed
                     // part. A header of 400 bytes at offset 80 would end at 480.
                     std::vector<uint32_t> words(18, 0);
                     words[10] = 80;   // the bitmap header right after the fixed part
                     words[11] = 400;  // larger than the record
                     return EmfWithRecord(81, words);
                   },
                   "Enhanced metafile record 81 at byte 120 points past its own end"},
        DamageCase{"EmfTextPastItsRecord", "emf",
                   [] {
                     // 17 words plus 8 bytes make a record of 76 bytes. Fifty characters of two
                     // bytes from offset 76 would end at 176.
                     std::vector<uint32_t> words(17, 0);
                     words[9] = 50;   // characters
                     words[10] = 76;  // right after the fixed part, which ends the record
                     return EmfWithRecord(84, words);
                   },
                   "Enhanced metafile record 84 at byte 120 points past its own end"},
        DamageCase{"EmfEmptyFrame", "emf",
                   [] {
                     // 10 x 96 / 2540 is about 0.4, which rounds to a width of 0 pixels although
                     // the frame's edges differ.
                     return EmfWithFrame({0, 0, 10, 1270});
                   },
                   "Enhanced metafile frame is empty"},
        DamageCase{"EmfInvertedFrame", "emf",
                   [] {
                     // The left edge lies to the right of the right edge, which has its own
                     // message, separate from the empty frame's.
                     return EmfWithFrame({2540, 0, 0, 1270});
                   },
                   "Enhanced metafile frame is inverted"},
        DamageCase{"WmfEmpty", "wmf", [] { return std::vector<uint8_t>{}; }, "Metafile header is truncated"},
        DamageCase{"WmfPlaceableHeaderCut", "wmf", [] { return Patched(GoodWmf(), [](auto& b) { b.resize(12); }); },
                   "Metafile placeable header is truncated"},
        DamageCase{"WmfHeaderCut", "wmf", [] { return Patched(GoodWmf(), [](auto& b) { b.resize(kWmfHeader + 10); }); },
                   "Metafile header is truncated"},
        DamageCase{"WmfTruncated", "wmf", [] { return Patched(GoodWmf(), [](auto& b) { b.resize(b.size() - 8); }); },
                   "Metafile is truncated"},
        DamageCase{"WmfBadHeaderType", "wmf",
                   [] { return Patched(GoodWmf(), [](auto& b) { PatchU16(b, kWmfHeader, 7); }); },
                   "Not a metafile: its header type is 7, not 1 or 2"},
        DamageCase{"WmfZeroUnitsPerInch", "wmf", [] { return Patched(GoodWmf(), [](auto& b) { PatchU16(b, 14, 0); }); },
                   "Metafile placeable header gives 0 units per inch"},
        DamageCase{"WmfEmptyBoundingBox", "wmf",
                   [] {
                     // Left and right are equal, so the width is zero; the height of 100 does not
                     // save the box.
                     return WmfWithBounds({0, 0, 0, 100}, 96);
                   },
                   "Metafile bounding box is empty"},
        DamageCase{"WmfRecordPastTheEnd", "wmf",
                   [] { return Patched(GoodWmf(), [](auto& b) { PatchU32(b, kWmfFirstRecord, 0x10000); }); },
                   "runs past the end of the file"},
        DamageCase{"WmfRecordSizeZero", "wmf",
                   [] { return Patched(GoodWmf(), [](auto& b) { PatchU32(b, kWmfFirstRecord, 0); }); }, "has a bad size"},
        DamageCase{"WmfWithoutEndRecord", "wmf",
                   [] { return Patched(GoodWmf(), [](auto& b) { PatchU16(b, b.size() - 2, 0x0201); }); },
                   "Metafile ends without its end-of-file record"},
        DamageCase{"WmfWithoutSize", "wmf",
                   [] {
                     // The shapes are valid, but no placeable header and no window extent are
                     // written, so nothing gives the picture a size.
                     WmfWriter writer(false, {}, 0);
                     DrawScene(writer, {});
                     return writer.Finish();
                   },
                   "Metafile has neither a placeable header nor a window extent"},
        DamageCase{"WmfPolygonLongerThanItsRecord", "wmf",
                   [] {
                     WmfWriter writer(true, {0, 0, 100, 100}, 96);
                     // 500 points are announced and three follow. The placeable header is valid
                     // here, so the refusal comes from the record and not from a missing size.
                     writer.Record(0x0324, {500, 0, 0, 10, 0, 10, 10});
                     return writer.Finish();
                   },
                   "Metafile record 0x0324 at byte 64 is too short"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
