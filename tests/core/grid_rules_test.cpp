// The nearest grids that divide a picture, shared by the plain cut's refusal and the
// lossless JPEG cut's: a table of sides, counts and blocks.
#include "core/grid_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace mosaic;

namespace {

struct CountCase {
  std::string name;
  int32_t side;
  int32_t count;
  int32_t block;
  // Lowest first: the asked count alone when it works, otherwise up to one below it and one above,
  // or nothing.
  std::vector<int32_t> nearest;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class NearestCountsCases : public testing::TestWithParam<CountCase> {};

TEST_P(NearestCountsCases, AreTheWorkingCountsBelowAndAbove) {
  const CountCase& c = GetParam();
  EXPECT_EQ(NearestCounts(c.side, c.count, c.block), c.nearest);
  // Every count offered divides the side into whole blocks, and none is 1 or a pixel.
  for (const int32_t count : c.nearest) {
    // The loop walks the expected values, so it also checks that the table itself keeps the rules.
    EXPECT_TRUE(CountWorks(c.side, count, c.block)) << count;
    EXPECT_GE(count, 2);
    // A count equal to the side makes fragments one pixel wide; it is allowed only when it was
    // asked for, as with 61 of 61.
    if (count != c.count) {
      EXPECT_LT(count, c.side);
    }
  }
}

// Counting upwards from this value would overflow int32_t.
constexpr int32_t kMost = std::numeric_limits<int32_t>::max();

// 477 is 9 × 53, so around 5 the counts that work are 3 and 9. For 7 on a side of 10 the next one
// up is 10 itself, a pixel each, and only 5 is left. With blocks of 16, a side of 96 has 6 of
// them: 4 would give 24 pixels, while 3 and 6 give 32 and 16. A side of 40 is not whole blocks, so
// no count works.
INSTANTIATE_TEST_SUITE_P(
    Table, NearestCountsCases,
    testing::Values(CountCase{"ItselfWhenItDivides", 720, 5, 1, {5}},
                    CountCase{"BelowAndAbove", 477, 5, 1, {3, 9}},
                    CountCase{"NothingBelowTwo", 477, 2, 1, {3}},
                    CountCase{"NotOneAbove", 10, 7, 1, {5}},
                    CountCase{"ThePrimeSide", 61, 4, 1, {}},
                    CountCase{"TheSideItselfAsked", 61, 61, 1, {61}},
                    CountCase{"ATinySide", 2, 2, 1, {2}},
                    CountCase{"AOnePixelSide", 1, 2, 1, {}},
                    CountCase{"BeyondTheSide", 500, 1000, 1, {250}},
                    CountCase{"TheLargestCount", 500, kMost, 1, {250}},
                    CountCase{"ZeroCountsUp", 500, 0, 1, {2}},
                    CountCase{"WholeBlocks", 96, 4, 16, {3, 6}},
                    CountCase{"WholeBlocksItself", 96, 6, 16, {6}},
                    CountCase{"NoWholeBlocks", 40, 3, 16, {}},
                    CountCase{"BlocksThatFitOnlyAbove", 240, 2, 16, {3}}),
    [](const testing::TestParamInfo<CountCase>& info) { return info.param.name; });

struct GridCase {
  std::string name;
  int32_t width;
  int32_t height;
  Grid wanted;
  // Pairs of columns and rows, in the order NearestGrids returns them.
  std::vector<std::pair<int32_t, int32_t>> grids;
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

class NearestGridsCases : public testing::TestWithParam<GridCase> {};

TEST_P(NearestGridsCases, PairTheSidesCounts) {
  const GridCase& c = GetParam();
  std::vector<std::pair<int32_t, int32_t>> grids;
  for (const Grid& grid : NearestGrids(c.width, c.height, c.wanted)) {
    grids.emplace_back(grid.columns, grid.rows);
    EXPECT_EQ(c.width % grid.columns, 0);
    EXPECT_EQ(c.height % grid.rows, 0);
  }
  // The order counts too: the rows change fastest, as in 6 × 3, 6 × 9, 8 × 3, 8 × 9.
  EXPECT_EQ(grids, c.grids);
}

// Each side is searched alone and the results are paired, so two counts for each side give four
// grids, and a side that divides as asked keeps its one count. A prime side has no count to offer,
// which leaves no pair even though the other side, 60, divides by 4.
INSTANTIATE_TEST_SUITE_P(
    Table, NearestGridsCases,
    testing::Values(GridCase{"APhoto", 720, 477, {5, 5}, {{5, 3}, {5, 9}}},
                    GridCase{"BothSides", 720, 477, {7, 7}, {{6, 3}, {6, 9}, {8, 3}, {8, 9}}},
                    GridCase{"APrimeHeight", 60, 61, {4, 4}, {}},
                    GridCase{"APrimeWidth", 61, 60, {4, 4}, {}},
                    GridCase{"ItDivides", 500, 400, {5, 4}, {{5, 4}}}),
    [](const testing::TestParamInfo<GridCase>& info) { return info.param.name; });

}  // namespace
