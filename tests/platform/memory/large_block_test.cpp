// Large blocks: zeroed when asked, whatever block was freed before; the last large
// block freed taken again by the next one asked for unzeroed that it holds; the
// blocks faulted in on several threads, or on the calling one when no thread starts.
#include "platform/memory/large_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/system/worker_threads.h"

using namespace mosaic;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

bool AllAre(const uint8_t* bytes, std::size_t count, uint8_t value) {
  return std::all_of(bytes, bytes + count, [value](uint8_t byte) { return byte == value; });
}

// Refuses every thread for one test.
class NoThreads {
 public:
  NoThreads() { RefuseThreadsForTesting(true); }
  ~NoThreads() { RefuseThreadsForTesting(false); }
  NoThreads(const NoThreads&) = delete;
  NoThreads& operator=(const NoThreads&) = delete;
};

struct SizeCase {
  const char* name;
  std::size_t bytes;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// Below and above the huge-page size and the size from which blocks are faulted in on
// several threads and kept once freed, and not a whole number of pages.
const SizeCase kSizes[] = {
    {"OneByte", 1},
    {"UnderAPage", 4095},
    {"TwoMiB", 2 * kMiB},
    {"SixteenMiB", 16 * kMiB},
    {"SixteenMiBAndAByte", 16 * kMiB + 1},
    {"FortyMiBAndAHalfPage", 40 * kMiB + 2048},
};

class LargeBlockSizes : public testing::TestWithParam<SizeCase> {};

// A zeroed block is zero even when a block of the same size, written all over, was
// freed just before: no kept bytes reach it.
TEST_P(LargeBlockSizes, AZeroedBlockIsZeroAfterAWrittenOneWasFreed) {
  const std::size_t bytes = GetParam().bytes;
  {
    LargeBlock written = AllocateLargeBlock(bytes, /*zeroed=*/false);
    ASSERT_NE(written, nullptr);
    std::memset(written.get(), 0xAB, bytes);
  }
  LargeBlock zeroed = AllocateLargeBlock(bytes, /*zeroed=*/true);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_TRUE(AllAre(zeroed.get(), bytes, 0));
}

// With no thread to fault it in, the block is had all the same, zeroed and writable to
// its last byte.
TEST_P(LargeBlockSizes, WithoutThreadsTheBlockIsTheSame) {
  const std::size_t bytes = GetParam().bytes;
  NoThreads no_threads;
  LargeBlock block = AllocateLargeBlock(bytes, /*zeroed=*/true);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(AllAre(block.get(), bytes, 0));
  std::memset(block.get(), 0x5C, bytes);
  EXPECT_TRUE(AllAre(block.get(), bytes, 0x5C));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeBlockSizes, testing::ValuesIn(kSizes),
                         [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// The last large block freed is the next unzeroed block that it holds, cut to its
// size: its pages are not fresh again.
TEST(LargeBlock, TheLastFreedBlockServesTheNextUnzeroedOneItHolds) {
  uint8_t* freed = nullptr;
  {
    LargeBlock first = AllocateLargeBlock(40 * kMiB, /*zeroed=*/false);
    ASSERT_NE(first, nullptr);
    freed = first.get();
  }
  LargeBlock second = AllocateLargeBlock(24 * kMiB, /*zeroed=*/false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second.get(), freed);
  EXPECT_EQ(second.get_deleter().mapped_bytes, 24 * kMiB);
  // Writable to its end, and the surplus given back: a block mapped now may lie there.
  std::memset(second.get(), 0x11, 24 * kMiB);
  EXPECT_TRUE(AllAre(second.get(), 24 * kMiB, 0x11));
}

// A block larger than the one kept is a fresh one, whole and writable; the kept one is
// given back first, so the two are never both held.
TEST(LargeBlock, ALargerBlockIsFresh) {
  { LargeBlock first = AllocateLargeBlock(16 * kMiB, /*zeroed=*/false); }
  LargeBlock larger = AllocateLargeBlock(48 * kMiB, /*zeroed=*/false);
  ASSERT_NE(larger, nullptr);
  std::memset(larger.get(), 0x22, 48 * kMiB);
  EXPECT_TRUE(AllAre(larger.get(), 48 * kMiB, 0x22));
}

// Blocks taken and freed on many threads at once: each thread's block holds its own
// bytes only, whichever block was kept or taken in between.
TEST(LargeBlock, ManyThreadsEachHoldTheirOwnBlock) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 8;
  std::vector<int> wrong(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &wrong] {
        for (int round = 0; round < kRounds; ++round) {
          const std::size_t bytes = (16 + static_cast<std::size_t>((t + round) % 4) * 4) * kMiB;
          const auto value = static_cast<uint8_t>(1 + t * kRounds + round);
          LargeBlock block = AllocateLargeBlock(bytes, /*zeroed=*/round % 2 == 0);
          if (block == nullptr) {
            ++wrong[t];
            continue;
          }
          std::memset(block.get(), value, bytes);
          std::this_thread::yield();
          if (!AllAre(block.get(), bytes, value)) ++wrong[t];
        }
      });
    }
  }
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

}  // namespace
