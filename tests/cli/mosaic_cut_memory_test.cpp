// mosaic-cut with little memory: under a small limit on address space (prlimit --as)
// and under a made-up MemAvailable (/proc/meminfo replaced in a mount namespace of its
// own, as root) a picture whose decoder needs more than there is is refused with the
// too-large message, exit status 1 and no folder; a large BMP picture cut 2 x 2 with
// less memory than its rows of tiles is cut all the same, in bands, byte for byte as
// with all the memory there is; and a picture cut into many tiles in bands under a low
// limit on open files. A large BMP picture cut 2 x 2 in less address space than its
// pixels, four of them at once (each cut alone when refused beside the others), and a
// large file of zeros named .jpg refused there from its first bytes.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bmp_bytes.h"
#include "support/jpeg_writer.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

void WriteBytes(const std::string& path, const Bytes& bytes) { WriteTextFile(path, std::string(bytes.begin(), bytes.end())); }

// gcc says __SANITIZE_ADDRESS__, clang __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif
#else
constexpr bool kUnderAsan = false;
#endif

// The decoder of a progressive picture keeps the coefficients of all of it, 12 MB for
// 2000 x 2000 pixels: the cut needs 13 MB whatever its budget.
const std::string kRefusal = "mosaic-cut: progressive.jpg: Not enough memory to cut a picture of 2000 × 2000 pixels: "
                             "it needs 13 MB, but only ";

class MemoryLimits : public testing::Test {
 protected:
  MemoryLimits() : work_(root_.Path() + "/work") {
    std::filesystem::create_directory(work_);
    JpegRecipe recipe = Recipe(2000, 2000, 3, 2, 2);
    recipe.progressive = true;
    WriteBytes(work_ + "/progressive.jpg", EncodeJpeg(recipe));
  }

  void ExpectRefused(const ProgramOutcome& outcome) {
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.err.starts_with(kRefusal) && outcome.err.ends_with(" MB are available\n")) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(work_ + "/out"));
  }

  // Runs mosaic-cut in a mount namespace whose /proc/meminfo says `kilobytes` are
  // available; false when the system allows no such namespace here.
  bool RunWithMemAvailable(int64_t kilobytes, const std::vector<std::string>& arguments, ProgramOutcome& outcome) {
    const std::string fake = root_.Path() + "/meminfo";
    WriteTextFile(fake, "MemTotal: 1000000 kB\nMemFree: " + std::to_string(kilobytes) +
                            " kB\nMemAvailable: " + std::to_string(kilobytes) + " kB\n");
    std::string command = "mount --bind \"$0\" /proc/meminfo || exit 77; exec \"$1\"";
    for (std::size_t i = 0; i < arguments.size(); ++i) command += " \"$" + std::to_string(i + 2) + "\"";
    std::vector<std::string> run = {"--mount", "--propagation", "private", "sh", "-c", command, fake, MOSAIC_CUT};
    run.insert(run.end(), arguments.begin(), arguments.end());
    outcome = RunProgram("/usr/bin/unshare", work_, run);
    return outcome.status != 77 && !outcome.err.starts_with("unshare:");
  }

  // 36 MB of pixels, whose two rows of tiles of a 2 x 2 cut are the whole picture.
  void WriteLargeBmp(const std::string& name) {
    WriteBytes(work_ + "/" + name, EncodeBmp24(*PatternBitmap(3000, 4000)->Image()));
  }

  // `folder` holds 1.bmp ... count.bmp, the files of `expected`.
  void ExpectSameFragments(const std::string& folder, const std::string& expected, int count) {
    ASSERT_EQ(FolderEntries(work_ + "/" + folder).size(), static_cast<std::size_t>(count)) << folder;
    for (int n = 1; n <= count; ++n) {
      const std::string name = "/" + std::to_string(n) + ".bmp";
      ASSERT_EQ(FileBytes(work_ + "/" + folder + name), FileBytes(work_ + "/" + expected + name)) << folder << name;
    }
  }

  TempFolder root_;
  std::string work_;
};

TEST_F(MemoryLimits, ASmallAddressSpaceRefusesWithTheTooLargeMessage) {
  if (kUnderAsan) GTEST_SKIP() << "the address sanitizer reserves more address space than any small limit";
  const ProgramOutcome free_run = RunProgram(MOSAIC_CUT, work_, {"-o", "free", "2", "2", "progressive.jpg"});
  ASSERT_EQ(free_run.status, 0) << free_run.err;
  // About 8 MB of address space are the program's own; the cut would need 13 more.
  ExpectRefused(RunProgram("/usr/bin/prlimit", work_,
                           {"--as=16000000", MOSAIC_CUT, "-o", "out", "2", "2", "progressive.jpg"}));
}

// A 36 MB BMP picture cut 2 x 2 in 30 MB of address space: its two rows of tiles are
// the whole picture, so the cut holds bands of them instead, byte for byte as with all
// the memory there is.
TEST_F(MemoryLimits, ALargeBmpCutTwoByTwoInLessAddressSpaceThanItsPixels) {
  if (kUnderAsan) GTEST_SKIP() << "the address sanitizer reserves more address space than any small limit";
  WriteLargeBmp("large.bmp");
  const ProgramOutcome free_run = RunProgram(MOSAIC_CUT, work_, {"-o", "free", "2", "2", "large.bmp"});
  ASSERT_EQ(free_run.status, 0) << free_run.err;
  const ProgramOutcome outcome =
      RunProgram("/usr/bin/prlimit", work_, {"--as=30000000", MOSAIC_CUT, "-o", "small", "2", "2", "large.bmp"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  ExpectSameFragments("small", "free", 4);
}

// Four such pictures at once in the same 30 MB: each fits alone, not beside the
// others. A picture refused for memory while others are cut is cut again once they
// are done, alone, so the batch cuts them all.
TEST_F(MemoryLimits, PicturesRefusedForMemoryBesideOthersAreCutAlone) {
  if (kUnderAsan) GTEST_SKIP() << "the address sanitizer reserves more address space than any small limit";
  WriteLargeBmp("large.bmp");
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (const std::string& name : names) std::filesystem::create_symlink("large.bmp", work_ + "/" + name + ".bmp");
  const ProgramOutcome free_run = RunProgram(MOSAIC_CUT, work_, {"-o", "free", "2", "2", "large.bmp"});
  ASSERT_EQ(free_run.status, 0) << free_run.err;
  // glibc keeps the stacks of ended threads mapped (up to 40 MiB) for threads to come,
  // which would leave the picture cut alone less room than it had; the run keeps none.
  const ProgramOutcome outcome = RunProgram(
      "/usr/bin/prlimit", work_,
      {"--as=30000000", MOSAIC_CUT, "-j", "4", "-o", "batch", "2", "2", "a.bmp", "b.bmp", "c.bmp", "d.bmp"},
      {"GLIBC_TUNABLES=glibc.pthread.stack_cache_size=0"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(FolderEntries(work_ + "/batch"), names);
  for (const std::string& name : names) ExpectSameFragments("batch/" + name, "free", 4);
}

// A file of 50 MB of zeros named .jpg is refused as no JPEG file from its first bytes:
// in 20 MB of address space it gets that message, not one about memory.
TEST_F(MemoryLimits, ALargeFileThatIsNoJpegIsRefusedFromItsFirstBytes) {
  if (kUnderAsan) GTEST_SKIP() << "the address sanitizer reserves more address space than any small limit";
  WriteTextFile(work_ + "/zeros.jpg", std::string(std::size_t{50} << 20, '\0'));
  const ProgramOutcome outcome =
      RunProgram("/usr/bin/prlimit", work_, {"--as=20000000", MOSAIC_CUT, "-o", "out", "2", "2", "zeros.jpg"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "mosaic-cut: zeros.jpg: Cannot decode JPEG: Not a JPEG file: starts with 0x00 0x00\n");
  EXPECT_FALSE(std::filesystem::exists(work_ + "/out"));
}

TEST_F(MemoryLimits, ALowMemAvailableRefusesWithTheTooLargeMessage) {
  if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
  ProgramOutcome outcome;
  if (!RunWithMemAvailable(10'000, {"-o", "out", "2", "2", "progressive.jpg"}, outcome)) {
    GTEST_SKIP() << "no mount namespace can be made here: " << outcome.err;
  }
  ExpectRefused(outcome);
}

TEST_F(MemoryLimits, ALowMemAvailableCutsALargeBmpInBands) {
  if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
  // 9 MB of pixels, whose rows of tiles are 4.5 MB each: with 3 MB available the cut
  // holds bands of them.
  WriteBytes(work_ + "/large.bmp", EncodeBmp24(*PatternBitmap(2000, 1500)->Image()));
  const ProgramOutcome free_run = RunProgram(MOSAIC_CUT, work_, {"-o", "free", "2", "2", "large.bmp"});
  ASSERT_EQ(free_run.status, 0) << free_run.err;
  ProgramOutcome outcome;
  if (!RunWithMemAvailable(3'000, {"-o", "low", "2", "2", "large.bmp"}, outcome)) {
    GTEST_SKIP() << "no mount namespace can be made here: " << outcome.err;
  }
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "/" + std::to_string(n) + ".bmp";
    ASSERT_EQ(FileBytes(work_ + "/low" + name), FileBytes(work_ + "/free" + name)) << name;
  }
}

// 12 MB of pixels cut into 400 x 2 tiles: a row of tiles (6 MB) is more than the 4 MiB
// budget of such a picture, so each tile is written in bands, with 400 files on the way
// at once and, under a limit of 64 open files, none held open between its bands.
TEST_F(MemoryLimits, ManyTilesInBandsKeepFewFilesOpen) {
  WriteBytes(work_ + "/wide.bmp", EncodeBmp24(*PatternBitmap(2000, 2000)->Image()));
  const ProgramOutcome free_run = RunProgram(MOSAIC_CUT, work_, {"-q", "-o", "free", "400", "2", "wide.bmp"});
  ASSERT_EQ(free_run.status, 0) << free_run.err;
  const ProgramOutcome outcome =
      RunProgram("/usr/bin/prlimit", work_, {"--nofile=64", MOSAIC_CUT, "-q", "-o", "few", "400", "2", "wide.bmp"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_EQ(FolderEntries(work_ + "/few").size(), 800u);
  for (int n = 1; n <= 800; ++n) {
    const std::string name = "/" + std::to_string(n) + ".bmp";
    ASSERT_EQ(FileBytes(work_ + "/few" + name), FileBytes(work_ + "/free" + name)) << name;
  }
}

}  // namespace
