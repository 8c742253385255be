#include "platform/graphics/dib_row.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace mosaic;

namespace {

struct Row {
  uint64_t width;
  uint64_t bits;
  uint64_t bytes;
};

class DibRow : public ::testing::TestWithParam<Row> {};

TEST_P(DibRow, IsPaddedToFourBytes) {
  EXPECT_EQ(DibRowBytes(GetParam().width, GetParam().bits), GetParam().bytes)
      << GetParam().width << " pixels of " << GetParam().bits << " bits";
}

// Every depth a BMP file, an icon or a metafile's bitmap may have, at widths around a
// multiple of 4 bytes; and the largest 32-bit width, which needs 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Depths, DibRow,
    ::testing::Values(Row{0, 24, 0}, Row{1, 24, 4}, Row{4, 24, 12}, Row{5, 24, 16}, Row{100, 24, 300},
                      Row{101, 24, 304}, Row{1, 1, 4}, Row{32, 1, 4}, Row{33, 1, 8}, Row{8, 4, 4}, Row{9, 4, 8},
                      Row{3, 8, 4}, Row{5, 8, 8}, Row{2, 16, 4}, Row{3, 16, 8}, Row{1, 32, 4},
                      Row{4294967295, 32, 17179869180}, Row{4294967295, 24, 12884901888}));

}  // namespace
