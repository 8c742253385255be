// The names of fragment files: the windows' numbers, and the patterns of mosaic-cut.
#include "core/fragment_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/base/errors.h"

using namespace mosaic;

namespace {

// PlaceOf takes an index counted from zero and the number of columns, and gives back a number, row
// and column that are all counted from one.
TEST(FragmentPlace, CountsRowByRowFromOne) {
  const FragmentPlace place = PlaceOf(7, 5);  // the 8th fragment: second row, third column
  // Index 7 in 5 columns is 7 / 5 = 1 full row and 7 % 5 = 2 further cells, and each of the three
  // values then gains one.
  EXPECT_EQ(place.number, 8);
  EXPECT_EQ(place.row, 2);
  EXPECT_EQ(place.column, 3);
}

// A pattern built without an argument gives the bare number, unpadded, so index 599 becomes 600
// and the count of columns has no effect on the name.
TEST(FragmentNamePattern, DefaultIsTheWindowsNumber) {
  EXPECT_EQ(FragmentNamePattern().NameOf(PlaceOf(0, 5), kBmpExtension), "1.bmp");
  EXPECT_EQ(FragmentNamePattern().NameOf(PlaceOf(599, 30), kBmpExtension), "600.bmp");
}

struct NameCase {
  const char* pattern;
  // Counted from zero, so the name holds k + 1 wherever the pattern has %n.
  int32_t k;
  const char* name;  // of fragment k of a grid of 30 columns
};

class PatternNames : public testing::TestWithParam<NameCase> {};

TEST_P(PatternNames, FillInTheFields) {
  // The extension is passed without its dot, which NameOf puts in. The grid is fixed at 30
  // columns, so k = 31 is row 31 / 30 + 1 = 2 and column 31 % 30 + 1 = 2.
  EXPECT_EQ(FragmentNamePattern(GetParam().pattern).NameOf(PlaceOf(GetParam().k, 30), "bmp"), GetParam().name);
}

// A digit in a field is a least width filled with zeros, never a limit: %3n turns 7 into 007,
// while %2n leaves 600 whole. Index 69 is row 3, column 10, hence r03c10. A doubled percent sign
// stands for one, and index 30 is the first cell of the second row.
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

// The constructor itself must refuse, before any name is asked for.
TEST_P(BadPatterns, AreRefusedWithTheReason) {
  try {
    FragmentNamePattern pattern(GetParam().pattern);
    ADD_FAILURE() << "accepted";
  } catch (const EConvertError& error) {
    const std::string message = error.what();
    // Position zero means that the message starts with this text, which quotes the whole pattern;
    // the reason may stand anywhere in the message.
    EXPECT_EQ(message.find("Invalid name pattern '" + std::string(GetParam().pattern) + "': "), 0u) << message;
    EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  }
}

// A pattern must tell fragments apart, by %n or by %r and %c together, so either of those two
// alone is refused. A width is one digit from 1 to 9: the error for %12n stops at the second
// digit, and the one for %0n at the zero. An escaped percent sign takes no width. A slash would
// lead out of the folder.
INSTANTIATE_TEST_SUITE_P(Table, BadPatterns,
                         testing::Values(BadCase{"tile", "needs %n"}, BadCase{"%r", "needs %n"},
                                         BadCase{"%c_x", "needs %n"}, BadCase{"%x", "unknown field %x"},
                                         BadCase{"%0n", "unknown field %0"}, BadCase{"%12n", "unknown field %12"},
                                         BadCase{"%n%", "ends inside a field"}, BadCase{"%3", "ends inside"},
                                         BadCase{"a/%n", "\"/\""}, BadCase{"%3%", "unknown field %3%"}));

// The names a pattern gives some fragment of some grid, and only those: every name
// NameOf gives matches, and the table's others as it says.
struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// Failures then show the pattern and the name instead of the raw bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.pattern << " " << c.name; }

class PatternMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatches, TellThePatternsNames) {
  EXPECT_EQ(FragmentNamePattern(GetParam().pattern).Matches(GetParam().name, "bmp"), GetParam().matches);
}

// A name matches only in the form NameOf writes. Under %3n, 1000 has outgrown the width, but 0007
// is padded too far and 000 is below the first number. With %n%2c, 1201 splits into 12 and 01; 10
// leaves no digit for the number; 0101 could only start with 01 or 0, and neither is a number as
// written.
INSTANTIATE_TEST_SUITE_P(
    Table, PatternMatches,
    testing::Values(MatchCase{"%n", "1.bmp", true}, MatchCase{"%n", "600.bmp", true},
                    MatchCase{"%n", "2147483647.bmp", true}, MatchCase{"%n", "0.bmp", false},
                    MatchCase{"%n", "07.bmp", false}, MatchCase{"%n", "1.png", false},
                    MatchCase{"%n", "1.bmp.bmp", false}, MatchCase{"%n", "1bmp", false},
                    MatchCase{"%n", ".bmp", false}, MatchCase{"%n", "x1.bmp", false},
                    MatchCase{"%n", "-1.bmp", false}, MatchCase{"%n", "1.BMP", false},
                    MatchCase{"%3n", "007.bmp", true}, MatchCase{"%3n", "1000.bmp", true},
                    MatchCase{"%3n", "7.bmp", false}, MatchCase{"%3n", "07.bmp", false},
                    MatchCase{"%3n", "0007.bmp", false}, MatchCase{"%3n", "000.bmp", false},
                    MatchCase{"tile_%r_%c", "tile_2_13.bmp", true}, MatchCase{"tile_%r_%c", "tile_02_1.bmp", false},
                    MatchCase{"tile_%r_%c", "tile_2_.bmp", false}, MatchCase{"tile_%r_%c", "tile_2_1_.bmp", false},
                    MatchCase{"tile_%2r_%2c", "tile_02_13.bmp", true},
                    MatchCase{"tile_%2r_%2c", "tile_2_13.bmp", false},
                    MatchCase{"%n%2c", "1201.bmp", true}, MatchCase{"%n%2c", "10.bmp", false},
                    MatchCase{"%n%2c", "0101.bmp", false}, MatchCase{"100%%-%n", "100%-2.bmp", true},
                    MatchCase{"100%%-%n", "100%%-2.bmp", false},
                    MatchCase{"фрагмент %n", "фрагмент 3.bmp", true}));

// Touching fields against a long run of digits: each split is tried once, so this ends
// (a search over every split would not in any lifetime).
TEST(PatternMatches, ManyTouchingFieldsAgainstManyDigits) {
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "%n";
  const FragmentNamePattern names(pattern);
  // The x comes after all the digits, so no split can succeed and the matcher has to exhaust them
  // before it answers.
  EXPECT_FALSE(names.Matches(std::string(300, '1') + "x.bmp", "bmp"));
  EXPECT_TRUE(names.Matches(std::string(300, '1') + ".bmp", "bmp"));
  // Each of the 40 fields needs a digit of its own, so 39 digits are one too few, while the 300
  // above give every field 7 or 8.
  EXPECT_FALSE(names.Matches(std::string(39, '1') + ".bmp", "bmp"));
}

TEST(PatternMatches, EveryNameThePatternGives) {
  for (const char* pattern : {"%n", "%3n", "tile_%r_%c", "r%2rc%2c", "%n%c", "%r%c%n"}) {
    const FragmentNamePattern names(pattern);
    // A step of 7 shares no factor with 37 columns, so the walk visits every column, and the
    // numbers run from 1 to 1198, past the width of %3n.
    for (int32_t k = 0; k < 1200; k += 7) {
      const std::string name = names.NameOf(PlaceOf(k, 37), "bmp");
      EXPECT_TRUE(names.Matches(name, "bmp")) << pattern << " " << name;
      EXPECT_FALSE(names.Matches(name, "png")) << pattern << " " << name;
    }
  }
}

}  // namespace
