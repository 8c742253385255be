// The memory the system reports available, and the check of a large block against it.
#include "platform/memory/available_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "support/memory_budget.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

// Decimal, like the MB in the messages: 18 * kMegabyte is reported as 18 MB, which 18 * 2^20 would
// not be.
constexpr int64_t kMegabyte = 1000 * 1000;

// Reads a name and a number from each line and skips the rest, which is the unit if there is one.
// The kB of /proc/meminfo are 1024 bytes. When the entry is not found the result is 0, and the
// upper bound in the test below then fails instead of passing unnoticed.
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
  // Stops the test here if there is no value, since the lines below dereference it.
  ASSERT_TRUE(available.has_value());
  EXPECT_GT(*available, 0);
  EXPECT_LE(*available, MemTotal());
}

struct FitCase {
  // Becomes part of the test's name, so it must be unique in the list and made of letters and
  // digits.
  const char* name;
  int64_t bytes;
  // Without a value the available memory is unknown, which is different from 0: unknown lets a
  // block of any size pass, while 0 refuses those large enough to be checked.
  std::optional<int64_t> available;
  const char* message;  // empty: the block fits
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of FitCase.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class MemoryFit : public testing::TestWithParam<FitCase> {};

TEST_P(MemoryFit, RefusesOnlyABlockLargerThanWhatIsAvailable) {
  const FitCase& c = GetParam();
  // Stands in for the system's figure until the end of the test, so the results do not depend on
  // the machine.
  const ScopedMemoryBudget budget(c.available);
  if (*c.message == '\0') {
    EXPECT_NO_THROW(CheckMemoryFits(c.bytes, "for a test"));
    return;
  }
  try {
    // The second argument is worked into the message after "Not enough memory", so the expected
    // texts in the table depend on this wording.
    CheckMemoryFits(c.bytes, "for a picture of 3000 × 2000 pixels");
    ADD_FAILURE() << "fitted";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

// Rounding the two amounts in opposite directions keeps a refusal from reading as if the block
// fitted: 10,000,001 bytes against 10,000,000 gives 11 MB against 10 MB. An equal amount still
// fits. The cases at kCheckedBlockBytes and one byte below it, both with nothing available, fix
// the size from which blocks are checked.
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

// Made-up trees of /proc and /sys/fs/cgroup: the memory limits of cgroup v2 and v1, at
// the process's group and above it, with the file cache the group may drop counted as
// room, and every limit read where mountinfo says its hierarchy is mounted.
struct GroupTreeCase {
  const char* name;
  // Paths begin with a slash and are appended to the root as text. Joining them with the path
  // operator / would drop the root, as the right side is absolute.
  std::vector<std::pair<std::string, std::string>> files;  // path under the root, contents
  // No value when nothing could be read, as opposed to 0 when a limit is used up.
  std::optional<int64_t> available;
};

void PrintTo(const GroupTreeCase& c, std::ostream* os) { *os << c.name; }

class ControlGroupTree : public testing::TestWithParam<GroupTreeCase> {};

TEST_P(ControlGroupTree, GivesTheLeastRoomOfEveryLimit) {
  const TempFolder root;
  for (const auto& [path, contents] : GetParam().files) {
    const std::filesystem::path file = root.Path() + path;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the contents are on disk
    // before they are read back.
    std::ofstream(file) << contents;
  }
  // For Version2Group the group's room is 100,000,000 - 40,000,000 + 5,000,000 of inactive file
  // cache = 65,000,000. Its parent's "max" sets no limit, and meminfo's 1,024,000,000 is larger,
  // so 65,000,000 is the result. In Version2ParentTighter the parent leaves 50,000,000 -
  // 45,000,000 = 5,000,000, less than the 60,000,000 of the group itself.
  EXPECT_EQ(AvailableMemoryUnder(root.Path()), GetParam().available);
}

// In a mountinfo line the fourth field is the part of the hierarchy that is mounted and the fifth
// is the mount point; the file system type follows the lone dash.
constexpr const char* kV2Mount = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// The memory line has an optional field, shared:9, before the dash and the cpu line has none, so
// the type cannot be found by counting fields from the start.
constexpr const char* kV1Mount =
    "29 25 0:25 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu,cpuacct\n"
    "31 25 0:27 / /sys/fs/cgroup/memory rw,nosuid shared:9 - cgroup cgroup rw,memory\n";
// MemAvailable is the figure that counts; taking MemTotal would give eight times as much.
constexpr const char* kMemInfo = "MemTotal:  8000000 kB\nMemAvailable:  1000000 kB\n";  // 1024 MB
constexpr int64_t kMeminfoBytes = int64_t{1000000} * 1024;
// This is 2^63 - 4096, which still fits in int64_t. Even less the usage it leaves far more room
// than the other limits, so it does not affect the least.
constexpr const char* kNoV1Limit = "9223372036854771712\n";

// Version1Group takes total_inactive_file, not inactive_file: 200,000,000 - 150,000,000 +
// 10,000,000 = 60,000,000. In Version1MountedFromInside the mount shows /box, so the group
// /box/inner is the folder inner under the mount point; that leaves 20,000,000, but the mount
// point's own limit leaves 10,000,000 and wins. In MountPointWithASpace mountinfo writes the space
// as the octal escape \040, which must be decoded to find the folder. UsageAboveTheLimit would
// come to -4000 and is given as 0.
INSTANTIATE_TEST_SUITE_P(
    Trees, ControlGroupTree,
    testing::Values(
        GroupTreeCase{"NothingToRead", {}, std::nullopt},
        GroupTreeCase{"MeminfoAlone", {{"/proc/meminfo", kMemInfo}}, kMeminfoBytes},
        GroupTreeCase{"Version2Group",
                      {{"/proc/meminfo", kMemInfo},
                       {"/proc/self/mountinfo", kV2Mount},
                       {"/proc/self/cgroup", "0::/user.slice/app\n"},
                       {"/sys/fs/cgroup/user.slice/app/memory.max", "100000000\n"},
                       {"/sys/fs/cgroup/user.slice/app/memory.current", "40000000\n"},
                       {"/sys/fs/cgroup/user.slice/app/memory.stat", "anon 1\ninactive_file 5000000\n"},
                       {"/sys/fs/cgroup/user.slice/memory.max", "max\n"},
                       {"/sys/fs/cgroup/user.slice/memory.current", "90000000\n"}},
                      65000000},
        GroupTreeCase{"Version2ParentTighter",
                      {{"/proc/self/mountinfo", kV2Mount},
                       {"/proc/self/cgroup", "0::/user.slice/app\n"},
                       {"/sys/fs/cgroup/user.slice/app/memory.max", "100000000\n"},
                       {"/sys/fs/cgroup/user.slice/app/memory.current", "40000000\n"},
                       {"/sys/fs/cgroup/user.slice/memory.max", "50000000\n"},
                       {"/sys/fs/cgroup/user.slice/memory.current", "45000000\n"}},
                      5000000},
        GroupTreeCase{"Version1Group",
                      {{"/proc/meminfo", kMemInfo},
                       {"/proc/self/mountinfo", kV1Mount},
                       {"/proc/self/cgroup", "5:cpu,cpuacct:/box\n4:memory:/box\n0::/\n"},
                       {"/sys/fs/cgroup/memory/box/memory.limit_in_bytes", "200000000\n"},
                       {"/sys/fs/cgroup/memory/box/memory.usage_in_bytes", "150000000\n"},
                       {"/sys/fs/cgroup/memory/box/memory.stat", "inactive_file 1\ntotal_inactive_file 10000000\n"},
                       {"/sys/fs/cgroup/memory/memory.limit_in_bytes", kNoV1Limit},
                       {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "900000000\n"},
                       // the cpu hierarchy's files are not memory limits
                       {"/sys/fs/cgroup/cpu/box/memory.limit_in_bytes", "1\n"},
                       {"/sys/fs/cgroup/cpu/box/memory.usage_in_bytes", "1\n"}},
                      60000000},
        // A container sees only its own part of the hierarchy, mounted with that part at
        // the mount point.
        GroupTreeCase{"Version1MountedFromInside",
                      {{"/proc/self/mountinfo", "31 25 0:27 /box /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"},
                       {"/proc/self/cgroup", "4:memory:/box/inner\n"},
                       {"/sys/fs/cgroup/memory/inner/memory.limit_in_bytes", "30000000\n"},
                       {"/sys/fs/cgroup/memory/inner/memory.usage_in_bytes", "10000000\n"},
                       {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "25000000\n"},
                       {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "15000000\n"}},
                      10000000},
        // Both hierarchies (a hybrid system): each limit counts; the v2 one has none here.
        GroupTreeCase{"BothHierarchies",
                      {{"/proc/meminfo", kMemInfo},
                       {"/proc/self/mountinfo",
                        std::string(kV1Mount) + "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
                       {"/proc/self/cgroup", "4:memory:/box\n0::/box\n"},
                       {"/sys/fs/cgroup/unified/box/cgroup.procs", "1\n"},
                       {"/sys/fs/cgroup/memory/box/memory.limit_in_bytes", "300000000\n"},
                       {"/sys/fs/cgroup/memory/box/memory.usage_in_bytes", "100000000\n"}},
                      200000000},
        GroupTreeCase{"MountPointWithASpace",
                      {{"/proc/self/mountinfo", "31 25 0:27 / /cg\\040mem rw - cgroup cgroup rw,memory\n"},
                       {"/proc/self/cgroup", "4:memory:/a\n"},
                       {"/cg mem/a/memory.limit_in_bytes", "7000000\n"},
                       {"/cg mem/a/memory.usage_in_bytes", "3000000\n"}},
                      4000000},
        GroupTreeCase{"UsageAboveTheLimit",
                      {{"/proc/meminfo", kMemInfo},
                       {"/proc/self/mountinfo", kV2Mount},
                       {"/proc/self/cgroup", "0::/a\n"},
                       {"/sys/fs/cgroup/a/memory.max", "1000\n"},
                       {"/sys/fs/cgroup/a/memory.current", "5000\n"}},
                      0}),
    [](const auto& info) { return std::string(info.param.name); });

// The replaced source is the one asked, and the previous one comes back.
TEST(AvailableMemorySource, IsReplacedAndRestored) {
  int asked = 0;
  // Setting a source hands back the one it replaces, which is kept here to be put back.
  const AvailableMemorySource system = SetAvailableMemorySource([&asked]() -> std::optional<int64_t> {
    ++asked;
    return 5 * kMegabyte;
  });
  EXPECT_THROW(CheckMemoryFits(6 * kMegabyte, "for a test"), EOutOfResources);
  EXPECT_NO_THROW(CheckMemoryFits(4 * kMegabyte, "for a test"));
  // One question for each check, so the figure is not remembered between checks. It also shows
  // that 4 MB is large enough to be checked at all.
  EXPECT_EQ(asked, 2);
  // The lambda refers to the local `asked`, so it must be out of use before the test returns. The
  // checks above are EXPECTs, which carry on after a failure and so still reach this line.
  const AvailableMemorySource mine = SetAvailableMemorySource(system);
  EXPECT_TRUE(static_cast<bool>(mine));
  EXPECT_FALSE(static_cast<bool>(system));  // the system's own figure is the default
  EXPECT_NO_THROW(CheckMemoryFits(4 * kMegabyte, "for a test"));
  // The count has not moved, so the last check did not go to the replaced source.
  EXPECT_EQ(asked, 2);
}

}  // namespace
