// The memory the system reports available, and the check of a large block against it.
#include "platform/memory/available_memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/base/errors.h"
#include "support/memory_budget.h"

using namespace mosaic;

namespace {

constexpr int64_t kMegabyte = 1000 * 1000;

int64_t MemTotal() {
  std::ifstream in("/proc/meminfo");
  std::string name;
  int64_t kilobytes = 0;
  while (in >> name >> kilobytes) {
    if (name == "MemTotal:") return kilobytes * 1024;
    in.ignore(1 << 10, '\n');
  }
  return 0;
}

// On Linux the system always reports some memory, never more than it has.
TEST(SystemAvailableMemory, IsSomeOfTheSystemsMemory) {
  const std::optional<int64_t> available = SystemAvailableMemory();
  ASSERT_TRUE(available.has_value());
  EXPECT_GT(*available, 0);
  EXPECT_LE(*available, MemTotal());
}

struct FitCase {
  const char* name;
  int64_t bytes;
  std::optional<int64_t> available;
  const char* message;  // empty: the block fits
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class MemoryFit : public testing::TestWithParam<FitCase> {};

TEST_P(MemoryFit, RefusesOnlyABlockLargerThanWhatIsAvailable) {
  const FitCase& c = GetParam();
  const ScopedMemoryBudget budget(c.available);
  if (*c.message == '\0') {
    EXPECT_NO_THROW(CheckMemoryFits(c.bytes, "for a test"));
    return;
  }
  try {
    CheckMemoryFits(c.bytes, "for a picture of 3000 × 2000 pixels");
    ADD_FAILURE() << "fitted";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, MemoryFit,
    testing::Values(
        FitCase{"LargerThanAvailable", 18 * kMegabyte, 10 * kMegabyte,
                "Not enough memory for a picture of 3000 × 2000 pixels: it needs 18 MB, but only 10 MB are available"},
        // What is needed is rounded up, what is available down.
        FitCase{"MegabytesRounded", 18 * kMegabyte + 1, 10 * kMegabyte + 999999,
                "Not enough memory for a picture of 3000 × 2000 pixels: it needs 19 MB, but only 10 MB are available"},
        FitCase{"OneByteTooMany", 10 * kMegabyte + 1, 10 * kMegabyte,
                "Not enough memory for a picture of 3000 × 2000 pixels: it needs 11 MB, but only 10 MB are available"},
        FitCase{"NothingAvailable", kCheckedBlockBytes, 0,
                "Not enough memory for a picture of 3000 × 2000 pixels: it needs 3 MB, but only 0 MB are available"},
        FitCase{"ExactlyAvailable", 10 * kMegabyte, 10 * kMegabyte, ""},
        FitCase{"SmallBlocksAreNotChecked", kCheckedBlockBytes - 1, 0, ""},
        FitCase{"NothingKnown", int64_t{1} << 40, std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The replaced source is the one asked, and the previous one comes back.
TEST(AvailableMemorySource, IsReplacedAndRestored) {
  int asked = 0;
  const AvailableMemorySource system = SetAvailableMemorySource([&asked]() -> std::optional<int64_t> {
    ++asked;
    return 5 * kMegabyte;
  });
  EXPECT_THROW(CheckMemoryFits(6 * kMegabyte, "for a test"), EOutOfResources);
  EXPECT_NO_THROW(CheckMemoryFits(4 * kMegabyte, "for a test"));
  EXPECT_EQ(asked, 2);
  const AvailableMemorySource mine = SetAvailableMemorySource(system);
  EXPECT_TRUE(static_cast<bool>(mine));
  EXPECT_FALSE(static_cast<bool>(system));  // the system's own figure is the default
  EXPECT_NO_THROW(CheckMemoryFits(4 * kMegabyte, "for a test"));
  EXPECT_EQ(asked, 2);
}

}  // namespace
