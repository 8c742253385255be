// Icons: the largest image of the file is shown with its transparency, damaged files
// are refused with a message naming the damage, and an icon cannot become a bitmap.
#include <gtest/gtest.h>

#include <QImage>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/formats/ico/icon_reader.h"
#include "platform/graphics/picture.h"
#include "support/byte_writer.h"
#include "support/icon_writer.h"
#include "support/sample_files.h"

using namespace mosaic;

namespace {

// Every side has its own colour, so the chosen image is known by its pixels.
QRgb ColourForSide(int side) {
  switch (side) {
    case 16: return qRgb(255, 0, 0);
    case 32: return qRgb(0, 255, 0);
    case 48: return qRgb(255, 255, 0);
    default: return qRgb(0, 0, 255);
  }
}

// An opaque square of its side's colour whose top left quarter is transparent.
QImage IconImage(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(ColourForSide(side));
  for (int y = 0; y < side / 4; ++y) {
    for (int x = 0; x < side / 4; ++x) image.setPixel(x, y, qRgba(0, 0, 0, 0));
  }
  return image;
}

constexpr IconStorage kBitmap = IconStorage::kBitmap32;
constexpr IconStorage kPng = IconStorage::kPng;

// (side, storage) per entry.
std::vector<uint8_t> Icon(const std::vector<std::pair<int, IconStorage>>& entries) {
  std::vector<IconEntry> images;
  for (const auto& [side, storage] : entries) images.push_back({IconImage(side), storage});
  return WriteIcon(images);
}

TColor AsColor(QRgb rgb) {
  return RGB(static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)), static_cast<uint8_t>(qBlue(rgb)));
}

// The first directory entry.
constexpr std::size_t kFirstEntry = 6;

struct LargestCase {
  const char* name;
  std::vector<std::pair<int, IconStorage>> entries;
  int side;  // of the image shown
};

// Names the case in failure messages.
void PrintTo(const LargestCase& c, std::ostream* os) { *os << c.name; }

class IconLargestImage : public testing::TestWithParam<LargestCase> {};

TEST_P(IconLargestImage, ShowsTheLargestImageWithItsTransparency) {
  const LargestCase& c = GetParam();
  const auto icon = LoadIconGraphic(Icon(c.entries));
  ASSERT_EQ(icon->Width(), c.side);
  ASSERT_EQ(icon->Height(), c.side);
  EXPECT_STREQ(icon->KindName(), "icon");
  const auto image = icon->Image();
  ASSERT_EQ(image->width, c.side);
  ASSERT_EQ(image->alpha.size(), static_cast<std::size_t>(c.side * c.side));
  const TColor expected = AsColor(ColourForSide(c.side));
  for (const auto& [x, y] : {std::pair{c.side / 2, c.side / 2}, {c.side - 1, c.side - 1}, {c.side / 4, 0}}) {
    EXPECT_EQ(ColorAt(*image, x, y), expected) << x << ", " << y;
    EXPECT_EQ(AlphaAt(*image, x, y), 255) << x << ", " << y;
  }
  EXPECT_EQ(AlphaAt(*image, 0, 0), 0);
  EXPECT_EQ(AlphaAt(*image, c.side / 4 - 1, c.side / 4 - 1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Icons, IconLargestImage,
    testing::Values(LargestCase{"PngLargestLast", {{16, kBitmap}, {32, kBitmap}, {256, kPng}}, 256},
                    LargestCase{"PngLargestFirst", {{256, kPng}, {16, kBitmap}, {32, kBitmap}}, 256},
                    LargestCase{"BitmapLargestInTheMiddle", {{16, kBitmap}, {48, kBitmap}, {32, kPng}}, 48},
                    LargestCase{"OneBitmap", {{32, kBitmap}}, 32}, LargestCase{"OnePng", {{16, kPng}}, 16},
                    // Without an alpha channel the AND mask gives the transparency.
                    LargestCase{"OneBitmapOf24Bits", {{32, IconStorage::kBitmap24}}, 32},
                    LargestCase{"BitmapOf32BitsWithoutAlpha", {{48, IconStorage::kBitmap32NoAlpha}}, 48},
                    LargestCase{"Mixed24BitsLargest", {{16, kPng}, {48, IconStorage::kBitmap24}}, 48},
                    // The directory's size byte 0 stands for the 256 of the bitmap header.
                    LargestCase{"Bitmap256ListedAsZero", {{16, kBitmap}, {256, kBitmap}}, 256}),
    [](const auto& info) { return std::string(info.param.name); });

// The image's own header gives its size: directory entries that claim 256 x 256 for a
// 16 x 16 PNG image do not make it the largest. (A bitmap entry that disagrees with its
// directory entry is refused; see DamagedIcon.)
TEST(IconChoice, LargestIsFoundByTheImagesOwnSize) {
  auto bytes = Icon({{16, kPng}, {32, kBitmap}});
  bytes[kFirstEntry] = 0;  // width byte 0 stands for 256
  bytes[kFirstEntry + 1] = 0;
  const auto icon = LoadIconGraphic(bytes);
  EXPECT_EQ(icon->Width(), 32);
  EXPECT_EQ(ColorAt(*icon->Image(), 16, 16), AsColor(ColourForSide(32)));
}

// A directory that lists one image many times: the largest is still shown.
TEST(IconChoice, ManyEntriesForOneImage) {
  auto bytes = Icon({{16, kBitmap}, {48, kPng}});
  const std::size_t count = 1000;
  std::vector<uint8_t> many(bytes.begin(), bytes.begin() + kFirstEntry);
  many[4] = static_cast<uint8_t>(count);
  many[5] = static_cast<uint8_t>(count >> 8);
  const uint32_t shift = static_cast<uint32_t>(16 * (count - 2));  // the images move behind the longer directory
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = kFirstEntry + 16 * (i % 2);
    many.insert(many.end(), bytes.begin() + from, bytes.begin() + from + 16);
    PatchU32(many, many.size() - 4, ReadU32(bytes, from + 12) + shift);
  }
  many.insert(many.end(), bytes.begin() + kFirstEntry + 32, bytes.end());
  const auto icon = LoadIconGraphic(many);
  EXPECT_EQ(icon->Width(), 48);
  EXPECT_EQ(ColorAt(*icon->Image(), 24, 24), AsColor(ColourForSide(48)));
}

TEST(IconConversion, AssigningToABitmapRaisesTheConversionErrorAndKeepsTheBitmap) {
  ExpectAssignRefused(*LoadIconGraphic(Icon({{16, kBitmap}})), "Cannot assign an icon to a bitmap");
}

class DamagedIcon : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedIcon, IsRefusedAndThePreviousPictureStays) {
  const DamageCase& c = GetParam();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  TPicture picture;
  picture.LoadFromFile(WriteSampleFile(folder, "good.ico", Icon({{32, kBitmap}})));
  ExpectRefusedKeepingPrevious(picture, WriteSampleFile(folder, std::string("damaged.") + c.extension, c.file()),
                               c.message);
  EXPECT_EQ(picture.Width(), 32);
}

INSTANTIATE_TEST_SUITE_P(
    Icons, DamagedIcon,
    testing::Values(
        DamageCase{"Empty", "ico", [] { return std::vector<uint8_t>{}; }, "Icon header is truncated"},
        DamageCase{"HeaderCut", "ico",
                   [] {
                     return std::vector<uint8_t>{0, 0, 1};
                   },
                   "Icon header is truncated"},
        DamageCase{"ReservedSet", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}}), [](auto& b) { PatchU16(b, 0, 1); });
                   },
                   "Not an icon file: its reserved field is not 0"},
        DamageCase{"CursorType", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}}), [](auto& b) { PatchU16(b, 2, 2); });
                   },
                   "Not an icon file: its type is 2, not 1"},
        DamageCase{"ZeroEntries", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}}), [](auto& b) { PatchU16(b, 4, 0); });
                   },
                   "Icon directory holds no images"},
        DamageCase{"DirectoryCut", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}, {32, kBitmap}}), [](auto& b) { b.resize(kFirstEntry + 20); });
                   },
                   "Icon directory of 2 images is truncated"},
        DamageCase{"ImageCut", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}, {32, kPng}}), [](auto& b) { b.resize(b.size() - 10); });
                   },
                   "Icon image 2 of 2 runs past the end of the file"},
        DamageCase{"ImageOffsetPastTheEnd", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}}), [](auto& b) { PatchU32(b, kFirstEntry + 12, 0xFFFFFFF0); });
                   },
                   "Icon image 1 of 1 runs past the end of the file"},
        DamageCase{"ImageInsideTheDirectory", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}}), [](auto& b) { PatchU32(b, kFirstEntry + 12, 4); });
                   },
                   "Icon image 1 of 1 overlaps the icon directory"},
        DamageCase{"ImageSizeZero", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}}), [](auto& b) { PatchU32(b, kFirstEntry + 8, 0); });
                   },
                   "Icon image 1 of 1 is empty"},
        // The bitmap entry's own header against its directory entry (at 6 + 16 i: width
        // and height bytes; the image's header, 40 bytes, at the offset in bytes 12-15).
        DamageCase{"BitmapHeightZero", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}}), [](auto& b) { PatchU32(b, ReadU32(b, kFirstEntry + 12) + 8, 0); });
                   },
                   "Icon image 1 of 1 is damaged: its bitmap header gives a size of 16 × 0 pixels"},
        DamageCase{"BitmapHeightOneRow", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}}), [](auto& b) { PatchU32(b, ReadU32(b, kFirstEntry + 12) + 8, 1); });
                   },
                   "Icon image 1 of 1 is damaged: its bitmap header gives a size of 16 × 0 pixels"},
        DamageCase{"BitmapWidthNegative", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}}),
                                    [](auto& b) { PatchU32(b, ReadU32(b, kFirstEntry + 12) + 4, static_cast<uint32_t>(-16)); });
                   },
                   "Icon image 1 of 1 is damaged: its bitmap header gives a size of -16 × 16 pixels"},
        DamageCase{"BitmapLargerThanListed", "ico",
                   [] {
                     return Patched(Icon({{32, kBitmap}, {16, kBitmap}}), [](auto& b) { b[kFirstEntry + 16 + 1] = 8; });
                   },
                   "Icon image 2 of 2 is damaged: its bitmap header gives 16 × 16 pixels, the icon directory 16 × 8 pixels"},
        DamageCase{"BitmapListedAs256", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}}), [](auto& b) { b[kFirstEntry] = b[kFirstEntry + 1] = 0; });
                   },
                   "Icon image 1 of 1 is damaged: its bitmap header gives 16 × 16 pixels, the icon directory 256 × 256 pixels"},
        // The checksum of the largest image's PNG header chunk no longer matches.
        DamageCase{"PngHeaderDamaged", "ico",
                   [] {
                     return Patched(Icon({{16, kBitmap}, {256, kPng}}), [](auto& b) {
                       const std::size_t png = ReadU32(b, kFirstEntry + 16 + 12);
                       b[png + 29] ^= 0xFF;  // signature 8, chunk length and type 8, header 13
                     });
                   },
                   "Cannot decode icon image 2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
