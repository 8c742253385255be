// Two mosaic-cut runs with --overwrite and different grids into one folder at once,
// many times: each commits whole, one after the other (the folder's lock around the
// final check and the commit), so the folder ends with exactly one of the two sets and
// the files that were there under other names, never a mix of the two.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bmp_bytes.h"
#include "support/program_run.h"
#include "support/program_spawn.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"
#include "support/tree_snapshot.h"

using namespace mosaic;

namespace {

namespace fs = std::filesystem;

class ConcurrentRuns : public testing::Test {
 protected:
  ConcurrentRuns() : picture_(root_.Path() + "/picture.bmp"), output_(root_.Path() + "/out") {
    const std::vector<uint8_t> bmp = EncodeBmp24(*PatternBitmap(900, 600)->Image());
    WriteTextFile(picture_, std::string(bmp.begin(), bmp.end()));
  }

  std::vector<std::string> Arguments(const std::string& folder, const std::string& grid) const {
    return {"-q", "--overwrite", "-o", folder, grid, grid, picture_};
  }

  // The folder as a cut of `grid` x `grid` alone leaves it, with the notes beside.
  TreeSnapshot SetOf(const std::string& grid) {
    const std::string folder = root_.Path() + "/set-" + grid;
    // Run in a folder of the test's own: the program's output goes into the one above.
    fs::create_directories(root_.Path() + "/work");
    EXPECT_EQ(RunProgram(MOSAIC_CUT, root_.Path() + "/work", Arguments(folder, grid)).status, 0);
    WriteTextFile(folder + "/notes.txt", "notes");
    TreeSnapshot set = SnapshotOf(folder);
    fs::remove_all(folder);
    return set;
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string picture_;
  std::string output_;
};

TEST_F(ConcurrentRuns, LeaveExactlyOneOfTheTwoSets) {
  const TreeSnapshot two = SetOf("2"), three = SetOf("3");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(output_);
    fs::create_directories(output_);
    WriteTextFile(output_ + "/notes.txt", "notes");
    const std::string logs = root_.Path() + "/";
    SpawnedProgram first(MOSAIC_CUT, Arguments(output_, "2"), logs + "out-2.txt", logs + "err-2.txt");
    SpawnedProgram second(MOSAIC_CUT, Arguments(output_, "3"), logs + "out-3.txt", logs + "err-3.txt");
    const int first_status = first.Wait(), second_status = second.Wait();
    EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0) << TextOf(logs + "err-2.txt");
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << TextOf(logs + "err-3.txt");
    const TreeSnapshot now = SnapshotOf(output_);
    if (now != two) {
      EXPECT_EQ(TreeDifferences(three, now), "") << "neither set; against the 2 x 2 one:\n"
                                                 << TreeDifferences(two, now);
    }
    if (HasFailure()) break;
  }
}

}  // namespace
