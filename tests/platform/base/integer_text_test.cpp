/*
 * Checks StrToInt against tables of accepted and refused texts, then IntToStr against fixed
 * results and by feeding its output back into StrToInt. Each table entry runs as a test of its
 * own. A refused text must raise EConvertError with the text quoted unchanged, blanks included.
 */
#include "platform/base/integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/base/errors.h"

using namespace mosaic;

namespace {

struct Accepted {
  std::string text;
  int32_t value;
};

class StrToIntAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(StrToIntAccepts, ParsesTheWholeText) {
  EXPECT_EQ(StrToInt(GetParam().text), GetParam().value) << "text: '" << GetParam().text << "'";
}

// The sign acts on the finished 32-bit pattern: $FFFFFFFF is -1, so -$FFFFFFFF is 1, and negating
// 0x80000000 wraps back to the minimum. Leading zeros don't count towards the limit, so the
// sixteen digits of $00000000FFFFFFFF still fit.
INSTANTIATE_TEST_SUITE_P(
    Forms, StrToIntAccepts,
    ::testing::Values(
        // Decimal, signs, leading zeros and leading blanks.
        Accepted{"0", 0}, Accepted{"5", 5}, Accepted{"01", 1}, Accepted{"00", 0},
        Accepted{"+7", 7}, Accepted{"-7", -7}, Accepted{"-0", 0}, Accepted{"   42", 42},
        Accepted{"\t42", 42}, Accepted{" \t -3", -3}, Accepted{"000000000000000000012", 12},
        // The 32-bit edges.
        Accepted{"2147483647", std::numeric_limits<int32_t>::max()},
        Accepted{"+2147483647", std::numeric_limits<int32_t>::max()},
        Accepted{"-2147483648", std::numeric_limits<int32_t>::min()},
        Accepted{"-2147483647", -2147483647},
        Accepted{"00002147483647", std::numeric_limits<int32_t>::max()},
        // Hexadecimal after each prefix, digits in either case.
        Accepted{"$10", 16}, Accepted{"x10", 16}, Accepted{"X10", 16}, Accepted{"0x10", 16},
        Accepted{"0X10", 16}, Accepted{"$aBcD", 0xABCD}, Accepted{"  $ff", 255},
        Accepted{"0x0", 0}, Accepted{"$0", 0},
        // A 32-bit pattern, and the sign applied to the pattern.
        Accepted{"$7FFFFFFF", std::numeric_limits<int32_t>::max()},
        Accepted{"$80000000", std::numeric_limits<int32_t>::min()},
        Accepted{"$FFFFFFFF", -1}, Accepted{"0xFFFFFFFE", -2}, Accepted{"-$1", -1},
        Accepted{"+$1", 1}, Accepted{"-$FFFFFFFF", 1},
        Accepted{"-0x80000000", std::numeric_limits<int32_t>::min()},
        Accepted{"$00000000FFFFFFFF", -1}));

class StrToIntRejects : public ::testing::TestWithParam<std::string> {};

TEST_P(StrToIntRejects, WithTheOriginalTextInTheMessage) {
  const std::string& text = GetParam();
  try {
    // Reaching the next line means that nothing was thrown. An exception of another type passes
    // the handler below and is reported by GoogleTest as a failure.
    StrToInt(text);
    ADD_FAILURE() << "accepted '" << text << "'";
  } catch (const EConvertError& error) {
    // Compared as C strings, as what() gives it: a text holding a NUL ends there.
    const std::string expected = "'" + text + "' is not a valid integer value";
    EXPECT_STREQ(error.what(), expected.c_str());
  }
}

// The explicit length in std::string("5\0", 2) keeps the NUL; a plain literal would end there and
// become the accepted "5". The decimal limits differ by sign: 2147483648 is refused here, while
// -2147483648 is accepted above.
INSTANTIATE_TEST_SUITE_P(
    Forms, StrToIntRejects,
    ::testing::Values(
        // Nothing to parse.
        "", " ", "\t", "+", "-", "$", "x", "0x", "-$", "+0X",
        // Other characters, trailing blanks, blanks after the sign.
        "abc", "5a", "1.5", "1e3", "5 ", "5\t", " 5 ", "- 5", "+-5", "--5", "5-",
        "$G", "0x1g", "00x10", "x-1", "$+1", "1,000", "\n5", std::string("5\0", 2),
        // Out of the decimal range, and hexadecimal beyond 32 bits.
        "2147483648", "-2147483649", "+2147483648", "99999999999999999999",
        "$100000000", "0x1FFFFFFFF", "-$100000000", "$FFFFFFFFFFFFFFFFFF"));

// The last case needs a 64-bit argument, so IntToStr can write numbers that StrToInt would refuse.
TEST(IntToStr, WritesDecimalWithoutLeadingZeros) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(25), "25");
  EXPECT_EQ(IntToStr(-7), "-7");
  EXPECT_EQ(IntToStr(std::numeric_limits<int32_t>::min()), "-2147483648");
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::max()), "9223372036854775807");
}

// The values stay within int32_t, the range StrToInt returns. The minimum is the hard one, as its
// magnitude, 2147483648, has no positive int32_t.
TEST(IntToStr, RoundTripsThroughStrToInt) {
  for (int32_t value : {std::numeric_limits<int32_t>::min(), -1, 0, 1, 500, std::numeric_limits<int32_t>::max()}) {
    EXPECT_EQ(StrToInt(IntToStr(value)), value);
  }
}

}  // namespace
