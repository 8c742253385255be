#include "platform/formats/jpeg/jpeg_exif.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/formats/exif/exif_orientation.h"
#include "platform/formats/jpeg/jpeg_rows.h"
#include "platform/system/file_reader.h"
#include "support/exif_block.h"
#include "support/jpeg_writer.h"
#include "support/temp_folder.h"
#include "support/whole_files.h"

using namespace mosaic;

namespace {

std::vector<uint8_t> JpegWithExif(std::vector<uint8_t> exif) {
  JpegRecipe recipe = Recipe(24, 16, 3, 2, 2);
  recipe.app1 = std::move(exif);
  return EncodeJpeg(recipe);
}

// `file` with a segment of `marker` and `payload` right after its start of image.
std::vector<uint8_t> WithSegmentFirst(std::vector<uint8_t> file, uint8_t marker, const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  std::vector<uint8_t> segment{0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  segment.insert(segment.end(), payload.begin(), payload.end());
  file.insert(file.begin() + 2, segment.begin(), segment.end());
  return file;
}

class JpegOrientationCases : public testing::TestWithParam<int> {};

TEST_P(JpegOrientationCases, ComesFromTheApp1Segment) {
  for (bool big_endian : {false, true}) {
    const std::vector<uint8_t> file = JpegWithExif(OrientationExif(GetParam(), big_endian));
    EXPECT_EQ(JpegOrientation(file), GetParam()) << (big_endian ? "MM" : "II");
    EXPECT_EQ(JpegExifBlock(file).size(), OrientationExif(GetParam(), big_endian).size());
    // The row reader finds it in the header it keeps.
    TempFolder folder;
    const std::string path = folder.Path() + "/photo.jpg";
    WriteFileReplacing(path, file);
    const FileReader reader(path);
    EXPECT_EQ(JpegRows(reader).Orientation(), GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, JpegOrientationCases, testing::Range(1, 9));

TEST(JpegOrientation, OneWithoutExif) {
  const std::vector<uint8_t> plain = EncodeJpeg(Recipe(16, 16, 1, 1, 1));
  EXPECT_TRUE(JpegExifBlock(plain).empty());
  EXPECT_EQ(JpegOrientation(plain), 1);
  EXPECT_EQ(JpegOrientation({}), 1);
}

TEST(JpegOrientation, PassesOtherApp1SegmentsAndFillBytes) {
  const std::vector<uint8_t> file = JpegWithExif(OrientationExif(6));
  // XMP is an APP1 segment too, often before the EXIF one.
  std::vector<uint8_t> with_xmp = WithSegmentFirst(file, 0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
  EXPECT_EQ(JpegOrientation(with_xmp), 6);
  // Fill bytes before a marker's code, as some writers pad.
  std::vector<uint8_t> padded = file;
  padded.insert(padded.begin() + 2, {0xFF, 0xFF});
  EXPECT_EQ(JpegOrientation(padded), 6);
  // Only the first EXIF block counts.
  const std::vector<uint8_t> first = OrientationExif(3);
  EXPECT_EQ(JpegOrientation(WithSegmentFirst(file, 0xE1, std::string(first.begin(), first.end()))), 3);
}

TEST(JpegOrientation, DamagedMarkersGiveOne) {
  const std::vector<uint8_t> file = JpegWithExif(OrientationExif(8));
  ASSERT_EQ(JpegOrientation(file), 8);
  const std::size_t at = static_cast<std::size_t>(JpegExifBlock(file).data() - file.data());
  // The EXIF segment's length runs past the file.
  std::vector<uint8_t> long_segment = file;
  ASSERT_EQ(long_segment[at - 3], 0xE1);
  long_segment[at - 2] = 0xFF;
  long_segment[at - 1] = 0xFF;
  std::vector<uint8_t> cut(long_segment.begin(), long_segment.begin() + static_cast<std::ptrdiff_t>(at + 40));
  EXPECT_EQ(JpegOrientation(cut), 1);
  // A length below 2.
  std::vector<uint8_t> short_length = file;
  short_length[4] = 0;
  short_length[5] = 1;
  EXPECT_EQ(JpegOrientation(short_length), 1);
  // Not a JPEG file.
  std::vector<uint8_t> not_jpeg = file;
  not_jpeg[1] = 0xD9;
  EXPECT_EQ(JpegOrientation(not_jpeg), 1);
  // Every shorter head reads inside its bytes; the orientation is found once its
  // entry is whole.
  for (std::size_t size = 0; size < at + 60; ++size) {
    const std::vector<uint8_t> head(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    const int found = JpegOrientation(head);
    EXPECT_TRUE(found == 1 || found == 8) << size;
  }
}

TEST(JpegOrientation, MarkedUprightInPlace) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (bool big_endian : {false, true}) {
      std::vector<uint8_t> file = JpegWithExif(OrientationExif(orientation, big_endian));
      EXPECT_EQ(MarkExifUpright(JpegExifBlock(std::span<uint8_t>(file))), orientation != 1);
      EXPECT_EQ(JpegOrientation(file), 1);
      // The same file as one made upright from the start: only the value changed.
      EXPECT_EQ(file, JpegWithExif(OrientationExif(1, big_endian))) << orientation;
    }
  }
}

}  // namespace
