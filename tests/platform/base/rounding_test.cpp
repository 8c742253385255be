#include "platform/base/rounding.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

using namespace mosaic;

namespace {

struct Rounded {
  double value;
  double whole;
};

// Halves go to the even neighbour on both sides of 0; everything else to the nearest;
// values that are whole already, infinities included, stay as they are.
const std::vector<Rounded> kRounded = {
    {0.0, 0.0},   {0.5, 0.0},   {1.5, 2.0},   {2.5, 2.0},   {3.5, 4.0},   {-0.5, 0.0},
    {-1.5, -2.0}, {-2.5, -2.0}, {1.4, 1.0},   {1.6, 2.0},   {-1.4, -1.0}, {-1.6, -2.0},
    {0.49999999999999994, 0.0}, {2.5000000000000004, 3.0}, {100.5, 100.0}, {101.5, 102.0},
    {4503599627370497.0, 4503599627370497.0},  // 2^52 + 1: no fraction left to round
    {1e300, 1e300},
    {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
};

// The floating-point environment's rounding modes: none of them changes the result.
class NearestWholeInMode : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_EQ(std::fesetround(GetParam()), 0); }
  void TearDown() override { std::fesetround(FE_TONEAREST); }
};

TEST_P(NearestWholeInMode, RoundsHalvesToEven) {
  for (const Rounded& r : kRounded) {
    volatile double value = r.value;  // rounded at run time, in the mode under test
    EXPECT_EQ(NearestWhole(value), r.whole) << r.value;
  }
  volatile double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(NearestWhole(nan)));
}

INSTANTIATE_TEST_SUITE_P(Modes, NearestWholeInMode,
                         ::testing::Values(FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO));

TEST(RoundHalfEven, GivesTheNearestWholeNumberAsAnInteger) {
  for (const Rounded& r : kRounded) {
    if (std::fabs(r.whole) > 1e9) continue;  // outside int32_t
    EXPECT_EQ(RoundHalfEven(r.value), static_cast<int32_t>(r.whole)) << r.value;
  }
  EXPECT_EQ(RoundHalfEven(2147483646.5), 2147483646);
  EXPECT_EQ(RoundHalfEven(-2147483647.5), -2147483648);
}

struct RoundedUp {
  std::size_t value;
  std::size_t step;
  std::size_t result;
};

class RoundUpCase : public ::testing::TestWithParam<RoundedUp> {};

TEST_P(RoundUpCase, GivesTheNextMultiple) {
  EXPECT_EQ(RoundUp(GetParam().value, GetParam().step), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Values, RoundUpCase,
                         ::testing::Values(RoundedUp{0, 4, 0}, RoundedUp{1, 4, 4}, RoundedUp{4, 4, 4},
                                           RoundedUp{5, 4, 8}, RoundedUp{1, 1, 1}, RoundedUp{4095, 4096, 4096},
                                           RoundedUp{4097, 4096, 8192},
                                           RoundedUp{(std::size_t{2} << 20) + 1, std::size_t{2} << 20,
                                                     std::size_t{4} << 20}));

TEST(RoundUp, WorksInSignedTypes) {
  EXPECT_EQ(RoundUp<int64_t>(7, 2), 8);
  EXPECT_EQ(RoundUp<int64_t>(8, 2), 8);
  EXPECT_EQ(RoundUp<int64_t>(0, 3), 0);
}

}  // namespace
