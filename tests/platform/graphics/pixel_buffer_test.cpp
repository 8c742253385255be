#include "platform/graphics/pixel_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/base/errors.h"

using namespace mosaic;

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool AllZero(const uint8_t* bytes, std::size_t size) {
  return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// Below 2 MiB from the allocator, from 2 MiB on mapped in huge pages: both zeroed when
// asked, both writable to the last byte, each freed by its own deleter.
class LargeBlockSize : public testing::TestWithParam<std::size_t> {};

TEST_P(LargeBlockSize, IsZeroedWhenAskedAndWritableToTheEnd) {
  const std::size_t size = GetParam();
  LargeBlock zeroed = AllocateLargeBlock(size, /*zeroed=*/true);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_TRUE(AllZero(zeroed.get(), std::max<std::size_t>(size, 1)));
  LargeBlock raw = AllocateLargeBlock(size, /*zeroed=*/false);
  ASSERT_NE(raw, nullptr);
  if (size > 0) {
    std::memset(raw.get(), 0xAB, size);
    EXPECT_EQ(raw[size - 1], 0xAB);
  }
  EXPECT_EQ(zeroed.get_deleter().mapped_bytes > 0, size >= kHugePage);
  // A mapped block starts on a huge-page boundary, so that its whole 2 MiB stretches
  // can be huge pages.
  if (size >= kHugePage) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(zeroed.get()) % kHugePage, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeBlockSize,
                         testing::Values(0, 1, 4096, kHugePage - 1, kHugePage, kHugePage + 1, 3 * kHugePage + 12345));

// Filled blocks, below and above the size from which one filled piece is mapped again
// and again, and sizes that end inside a piece and inside a page: every byte reads the
// value, every byte can be written, and a write changes that byte alone, not the
// same place of the other pieces nor another block filled the same way.
class FilledBlockSize : public testing::TestWithParam<std::size_t> {};

TEST_P(FilledBlockSize, ReadsTheValueAndWritesStayInTheirPlace) {
  const std::size_t size = GetParam();
  LargeBlock block = AllocateFilledBlock(size, 0xFF);
  LargeBlock other = AllocateFilledBlock(size, 0xFF);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(std::all_of(block.get(), block.get() + std::max<std::size_t>(size, 1), [](uint8_t b) { return b == 0xFF; }));
  if (size == 0) return;
  // A byte in the second piece (or the first byte), and the last byte.
  const std::size_t piece = std::size_t{1} << 20;
  const std::size_t at = size > piece + 17 ? piece + 17 : 0;
  block[size - 1] = 0x22;
  EXPECT_EQ(block[size - 1], 0x22);
  EXPECT_EQ(other[size - 1], 0xFF);
  if (at == size - 1) return;
  block[at] = 0x11;
  EXPECT_EQ(block[at], 0x11);
  EXPECT_EQ(other[at], 0xFF);
  EXPECT_EQ(block[at + 1], 0xFF);
  if (at > 0) {
    EXPECT_EQ(block[17], 0xFF);  // the same place of the first piece
    if (size > 2 * piece + 17) {
      EXPECT_EQ(block[2 * piece + 17], 0xFF);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FilledBlockSize,
                         testing::Values(0, 1, 4096, (std::size_t{4} << 20) - 1, std::size_t{4} << 20,
                                         (std::size_t{9} << 20) + 12345));

// A white picture of any size: checked like any other, white in every byte.
TEST(PixelBuffer, FilledPicturesHoldTheValueAndAreChecked) {
  const auto white = PixelBuffer::Filled(3000, 2000, 0xFF);  // 18 MB
  ASSERT_EQ(white->ByteCount(), 18'000'000u);
  EXPECT_TRUE(std::all_of(white->data.get(), white->data.get() + white->ByteCount(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_THROW(PixelBuffer::Filled(-1, 5, 0xFF), EOutOfResources);
  EXPECT_THROW(PixelBuffer::Filled(kMaxPictureSide + 1, 1, 0xFF), EOutOfResources);
  EXPECT_EQ(PixelBuffer::Filled(0, 0, 0xFF)->ByteCount(), 0u);
}

TEST(PixelBuffer, LargePicturesStartBlackAndCloneIntoTheirOwnPixels) {
  auto picture = PixelBuffer::Allocate(2000, 1000);  // 6 MB
  ASSERT_EQ(picture->ByteCount(), 6'000'000u);
  EXPECT_TRUE(AllZero(picture->data.get(), picture->ByteCount()));
  for (std::size_t i = 0; i < picture->ByteCount(); ++i) picture->data[i] = static_cast<uint8_t>(i % 251);
  picture->alpha = {1, 2, 3};
  const auto copy = picture->Clone();
  EXPECT_NE(copy->data.get(), picture->data.get());
  EXPECT_EQ(std::memcmp(copy->data.get(), picture->data.get(), picture->ByteCount()), 0);
  EXPECT_EQ(copy->alpha, picture->alpha);
  picture->data[0] = 77;
  EXPECT_EQ(copy->data[0], 0);
}

TEST(PixelBuffer, UninitializedPicturesHaveTheSizeAndWritablePixels) {
  for (auto [width, height] : {std::pair{0, 0}, std::pair{3, 2}, std::pair{1500, 1000}}) {
    auto picture = PixelBuffer::AllocateUninitialized(width, height);
    ASSERT_NE(picture->data, nullptr);
    EXPECT_EQ(picture->width, width);
    EXPECT_EQ(picture->height, height);
    if (picture->ByteCount() > 0) {
      std::memset(picture->data.get(), 0x5A, picture->ByteCount());
      EXPECT_EQ(picture->Row(height - 1)[picture->Stride() - 1], 0x5A);
    }
  }
}

}  // namespace
