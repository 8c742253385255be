// The names of fragment files: the windows' numbers, and the patterns of mosaic-cut.
#include "core/fragment_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"

using namespace mosaic;

namespace {

// PlaceOf takes an index that starts at zero, while number, row and column start at one.
TEST(FragmentPlace, CountsRowByRowFromOne) {
  const FragmentPlace place = PlaceOf(7, 5);  // the 8th fragment: second row, third column
  EXPECT_EQ(place.number, 8);
  EXPECT_EQ(place.row, 2);
  EXPECT_EQ(place.column, 3);
}

TEST(FragmentNamePattern, DefaultIsTheWindowsNumber) {
  EXPECT_EQ(FragmentNamePattern().NameOf(PlaceOf(0, 5), kBmpExtension), "1.bmp");
  EXPECT_EQ(FragmentNamePattern().NameOf(PlaceOf(599, 30), kBmpExtension), "600.bmp");
}

struct NameCase {
  const char* pattern;
  int32_t k;
  const char* name;  // of fragment k of a grid of 30 columns
};

class PatternNames : public testing::TestWithParam<NameCase> {};

TEST_P(PatternNames, FillInTheFields) {
  // The extension is passed without a dot; NameOf puts the dot in.
  EXPECT_EQ(FragmentNamePattern(GetParam().pattern).NameOf(PlaceOf(GetParam().k, 30), "bmp"), GetParam().name);
}

// The digit is a least width: %3n pads 7 to 007, while %2n leaves 600 whole. With 30 columns, k =
// 69 is row 69 / 30 + 1 = 3 and column 69 % 30 + 1 = 10. %r and %c together do without %n.
INSTANTIATE_TEST_SUITE_P(Table, PatternNames,
                         testing::Values(NameCase{"%n", 0, "1.bmp"}, NameCase{"%3n", 6, "007.bmp"},
                                         NameCase{"%2n", 599, "600.bmp"},
                                         NameCase{"tile_%r_%c", 31, "tile_2_2.bmp"},
                                         NameCase{"r%2rc%2c", 69, "r03c10.bmp"},
                                         NameCase{"100%%-%n", 1, "100%-2.bmp"},
                                         NameCase{"%n %r,%c", 30, "31 2,1.bmp"},
                                         NameCase{"фрагмент %n", 2, "фрагмент 3.bmp"}));

struct BadCase {
  const char* pattern;
  const char* reason;  // part of the message
};

class BadPatterns : public testing::TestWithParam<BadCase> {};

TEST_P(BadPatterns, AreRefusedWithTheReason) {
  try {
    // The constructor checks the pattern, so a bad one is refused before any fragment is named.
    FragmentNamePattern pattern(GetParam().pattern);
    ADD_FAILURE() << "accepted";
  } catch (const EConvertError& error) {
    const std::string message = error.what();
    // Position 0 means that the message begins by quoting the pattern.
    EXPECT_EQ(message.find("Invalid name pattern '" + std::string(GetParam().pattern) + "': "), 0u) << message;
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  }
}

// %r or %c alone would give several fragments the same name. A width is one digit and not 0:
// "%12n" is refused at its second digit, and the message quotes the field up to there. A literal
// percent sign takes no width, hence the refusal of "%3%".
INSTANTIATE_TEST_SUITE_P(Table, BadPatterns,
                         testing::Values(BadCase{"tile", "needs %n"}, BadCase{"%r", "needs %n"},
                                         BadCase{"%c_x", "needs %n"}, BadCase{"%x", "unknown field %x"},
                                         BadCase{"%0n", "unknown field %0"}, BadCase{"%12n", "unknown field %12"},
                                         BadCase{"%n%", "ends inside a field"}, BadCase{"%3", "ends inside"},
                                         BadCase{"a/%n", "\"/\""}, BadCase{"%3%", "unknown field %3%"}));

}  // namespace
