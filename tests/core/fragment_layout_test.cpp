// The layout fragments are written in, by what their kind's writer holds: the
// picture's own, else its 8-bit layout (transparency kept), else the windows' blue,
// green, red (transparency dropped); and the kinds that keep a picture's transparency.
#include "core/fragment_layout.h"

#include <gtest/gtest.h>

#include <string>

using namespace mosaic;

namespace {

void AnyWriter(const PixelView&, const std::string&) {}
bool Everything(const PixelLayout&) { return true; }
bool EightBits(const PixelLayout& layout) { return layout.bits == 8; }

PictureKind KindHolding(bool (*holds)(const PixelLayout&), PictureWriter writer = AnyWriter) {
  return PictureKind{"test", {}, {}, "", "", true, writer, nullptr, false, nullptr, nullptr, holds};
}

const PixelLayout kRgba16{PixelChannels::kRgba, 16, nullptr};
const PixelLayout kRgba8{PixelChannels::kRgba, 8, nullptr};
const PixelLayout kGrey16{PixelChannels::kGrey, 16, nullptr};

TEST(FragmentLayout, IsThePicturesOwnWhereTheWriterHoldsIt) {
  EXPECT_EQ(FragmentLayoutOf(KindHolding(Everything), kRgba16), kRgba16);
  EXPECT_EQ(FragmentLayoutOf(KindHolding(nullptr), kBgr8), kBgr8);
}

TEST(FragmentLayout, IsEightBitsOfTheSameChannelsWhereTheWriterHoldsOnlyThose) {
  const std::optional<PixelLayout> layout = FragmentLayoutOf(KindHolding(EightBits), kRgba16);
  ASSERT_TRUE(layout);
  EXPECT_EQ(*layout, kRgba8);
  EXPECT_FALSE(DropsTransparency(kRgba16, *layout));
}

TEST(FragmentLayout, IsBgr8ForAWriterOfBgr8Only) {
  for (const PixelLayout& picture : {kRgba16, kRgba8, kGrey16}) {
    const std::optional<PixelLayout> layout = FragmentLayoutOf(KindHolding(nullptr), picture);
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->IsBgr8());
    EXPECT_EQ(DropsTransparency(picture, *layout), picture.HasAlpha());
  }
}

TEST(FragmentLayout, IsNoneForAKindWithoutAWriter) {
  EXPECT_FALSE(FragmentLayoutOf(KindHolding(Everything, nullptr), kRgba8));
  EXPECT_FALSE(FragmentLayoutOf(*KindNamed("jpeg"), kBgr8));
}

// Of the table: BMP keeps none; every kind named keeps it by its own writer.
TEST(FragmentLayout, TheKindsKeepingTransparencyKeepIt) {
  for (const PixelLayout& picture : {kRgba16, kRgba8}) {
    for (const PictureKind* kind : KindsKeepingTransparency(picture)) {
      EXPECT_NE(kind->name, "bmp");
      const std::optional<PixelLayout> layout = FragmentLayoutOf(*kind, picture);
      ASSERT_TRUE(layout) << kind->name;
      EXPECT_TRUE(layout->HasAlpha()) << kind->name;
    }
  }
}

}  // namespace
