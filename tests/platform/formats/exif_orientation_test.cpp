/*
 * Checks how an orientation is read from an Exif block and how a block is marked upright in place.
 * An ExifRecipe describes a block, ExifBlock turns it into bytes, and a table of recipes with
 * expected values drives one parameterised test. The rule throughout is that anything but a
 * readable value from 1 to 8 counts as 1. The remaining tests take a good block from
 * OrientationExif and damage, shorten or rewrite it.
 */
#include "platform/formats/exif/exif_orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/exif_block.h"

using namespace mosaic;

namespace {

struct OrientationCase {
  const char* name;
  ExifRecipe recipe;
  int expected;
};

// GoogleTest finds this by argument lookup and prints the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const OrientationCase& c, std::ostream* out) { *out << c.name; }

// An entry lists tag, type, count and value; 0x0112 is Orientation and type 3 a 16-bit SHORT.
// Directory offset and claimed entry count keep the recipe's defaults unless a case changes them.
ExifRecipe WithEntries(std::vector<ExifEntry> entries, bool big_endian = false, bool prefix = true) {
  ExifRecipe recipe;
  recipe.big_endian = big_endian;
  recipe.prefix = prefix;
  recipe.entries = std::move(entries);
  return recipe;
}

std::vector<OrientationCase> Cases() {
  std::vector<OrientationCase> cases;
  // Every orientation in both byte orders, with and without the APP1 prefix, as the
  // second of three tags.
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (bool big_endian : {false, true}) {
      for (bool prefix : {false, true}) {
        ExifRecipe recipe = WithEntries({{0x010f, 2, 4, 0x00434241}, {0x0112, 3, 1, static_cast<uint32_t>(orientation)},
                                         {0x011a, 4, 1, 72}},
                                        big_endian, prefix);
        cases.push_back({"stored", recipe, orientation});
      }
    }
  }
  cases.push_back({"alone", WithEntries({{0x0112, 3, 1, 6}}, true), 6});
  cases.push_back({"last_of_many", WithEntries({{0x0100, 4, 1, 640}, {0x0101, 4, 1, 480}, {0x0112, 3, 1, 8}}), 8});
  cases.push_back({"no_tag", WithEntries({{0x010f, 2, 4, 0x00434241}}), 1});
  cases.push_back({"no_entries", WithEntries({}), 1});
  // 0 and 9 lie just outside the valid range on either side.
  cases.push_back({"value_0", WithEntries({{0x0112, 3, 1, 0}}), 1});
  cases.push_back({"value_9", WithEntries({{0x0112, 3, 1, 9}}, true), 1});
  cases.push_back({"value_ffff", WithEntries({{0x0112, 3, 1, 0xffff}}), 1});
  // The value 6 would be valid, so only the type, LONG instead of SHORT, can make this give 1.
  cases.push_back({"type_long", WithEntries({{0x0112, 4, 1, 6}}), 1});
  cases.push_back({"count_0", WithEntries({{0x0112, 3, 0, 6}}), 1});
  ExifRecipe later = WithEntries({{0x0112, 3, 1, 3}});
  // The usual offset is 8, straight after the TIFF header, so a reader that ignores the offset
  // field fails here.
  later.directory_offset = 20;  // IFD0 after a gap, as some writers place it
  cases.push_back({"directory_after_gap", later, 3});
  ExifRecipe past = WithEntries({{0x0112, 3, 1, 6}});
  past.directory_offset = 5000;  // the block ends long before
  cases.push_back({"directory_past_end", past, 1});
  ExifRecipe wrapping = WithEntries({{0x0112, 3, 1, 6}});
  // The wrapped sum is 0, which would pass a check against the size of the block.
  wrapping.directory_offset = 0xfffffffe;  // at + 2 wraps a 32-bit sum
  cases.push_back({"directory_offset_wraps", wrapping, 1});
  ExifRecipe overclaimed = WithEntries({{0x0112, 3, 1, 5}});
  // 65535 entries of 12 bytes run far past the block, yet the tag in the first entry still has to
  // be found: too large a count alone is no reason to give up.
  overclaimed.claimed_entries = 0xffff;
  cases.push_back({"count_beyond_block_tag_inside", overclaimed, 5});
  ExifRecipe underclaimed = WithEntries({{0x010f, 2, 4, 0x00434241}, {0x0112, 3, 1, 5}});
  underclaimed.claimed_entries = 1;  // the Orientation entry lies beyond the directory
  cases.push_back({"tag_beyond_count", underclaimed, 1});
  return cases;
}

class ExifOrientationCases : public testing::TestWithParam<OrientationCase> {};

TEST_P(ExifOrientationCases, ReadsIfd0sOrientationOrOne) {
  const OrientationCase& c = GetParam();
  EXPECT_EQ(ExifOrientation(ExifBlock(c.recipe)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ExifOrientationCases, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<OrientationCase>& info) {
                           // Test names must be unique and "stored" occurs 32 times, so the index
                           // is added: stored_0 to stored_31, then alone_32.
                           return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

TEST(ExifOrientation, DamagedHeadersGiveOne) {
  const std::vector<uint8_t> good = OrientationExif(6);
  // Shows that the untouched block gives 6, so each 1 below comes from the one change made to its
  // copy.
  ASSERT_EQ(ExifOrientation(good), 6);
  std::vector<uint8_t> bad_order = good;
  bad_order[6] = 'I';  // "IM"
  bad_order[7] = 'M';
  EXPECT_EQ(ExifOrientation(bad_order), 1);
  std::vector<uint8_t> bad_magic = good;
  // Bytes 0 to 5 are the prefix, 6 and 7 the byte order, and the TIFF number 42 starts at 8.
  bad_magic[8] = 43;
  EXPECT_EQ(ExifOrientation(bad_magic), 1);
  std::vector<uint8_t> bad_prefix = good;
  bad_prefix[0] = 'e';  // neither the prefix nor a TIFF header
  EXPECT_EQ(ExifOrientation(bad_prefix), 1);
  EXPECT_EQ(ExifOrientation({}), 1);
  const std::vector<uint8_t> prefix_only{'E', 'x', 'i', 'f', 0, 0};
  EXPECT_EQ(ExifOrientation(prefix_only), 1);
}

TEST(ExifOrientation, EveryTruncationIsReadInsideTheBlock) {
  // Each prefix of a good block is a separate allocation, so the address sanitizer sees
  // any read past its end; none may find an orientation the cut bytes no longer hold.
  for (bool big_endian : {false, true}) {
    const std::vector<uint8_t> good = OrientationExif(7, big_endian);
    // Prefix, TIFF header, entry count and two entries of 12 bytes: 40. A cut to 39 bytes gives 1;
    // from 40 on the answer is 7, even if the rest of the directory is gone.
    const std::size_t orientation_entry_end = 6 + 8 + 2 + 2 * 12;
    for (std::size_t size = 0; size < good.size(); ++size) {
      const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_EQ(ExifOrientation(cut), size >= orientation_entry_end ? 7 : 1) << "size " << size;
    }
  }
}

TEST(MarkExifUpright, RewritesOnlyTheValue) {
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (bool big_endian : {false, true}) {
      std::vector<uint8_t> block = OrientationExif(orientation, big_endian);
      // The result tells whether the block was changed, so one that already holds 1 gives false.
      EXPECT_EQ(MarkExifUpright(block), orientation != 1);
      EXPECT_EQ(block, OrientationExif(1, big_endian)) << orientation << (big_endian ? " MM" : " II");
    }
  }
  // Nothing to mark: the block is left as it is.
  std::vector<uint8_t> none = ExifBlock(WithEntries({{0x010f, 2, 4, 0x00434241}}));
  const std::vector<uint8_t> before = none;
  EXPECT_FALSE(MarkExifUpright(none));
  EXPECT_EQ(none, before);
  std::vector<uint8_t> cut = OrientationExif(6);
  // The entry covers bytes 28 to 39, so its two-byte tag survives and its value does not: a match
  // on the tag alone must not lead to a write.
  cut.resize(30);  // the Orientation entry is cut off
  const std::vector<uint8_t> cut_before = cut;
  EXPECT_FALSE(MarkExifUpright(cut));
  EXPECT_EQ(cut, cut_before);
}

}  // namespace
