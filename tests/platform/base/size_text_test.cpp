/*
 * Pins the exact text made from a picture's width and height, including sizes no real picture has.
 */
#include "platform/base/size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace mosaic;

namespace {

TEST(PictureSizeText, GivesWidthTimesHeightInPixels) {
  EXPECT_EQ(PictureSizeText(640, 480), "640 × 480 pixels");
  EXPECT_EQ(PictureSizeText(0, 0), "0 × 0 pixels");
  // A negative side is printed with its sign, not refused or clamped.
  EXPECT_EQ(PictureSizeText(-1, 70000), "-1 × 70000 pixels");
  // 2^32 - 1 does not fit in int32_t; narrowed to it, the width would print as -1.
  EXPECT_EQ(PictureSizeText(int64_t{4294967295}, 1), "4294967295 × 1 pixels");
  // The sign is U+00D7 in UTF-8, between single spaces.
  EXPECT_EQ(PictureSizeText(1, 2), std::string("1 \xC3\x97 2 pixels"));
}

}  // namespace
