// mosaic-cut with a fault at every step of its work: a preload library
// (support/call_faults.cpp) makes the Nth call of a family of file-system calls fail,
// and the real executable cuts into a folder holding an earlier, larger cut and
// unrelated files, with N = 1, 2, ... until a run succeeds. Every failing run exits 1
// with one line that names no hidden path and leaves the whole tree byte for byte as
// it was, with no hidden file; the run that succeeds leaves exactly the new set and
// the unrelated files. Calls that fail from the Nth on, undo steps included, may leave
// the folder changed only with a message that says which files could not be put back.
// A new output folder inside a new folder: a failed run leaves neither.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/bmp_bytes.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"
#include "support/tree_snapshot.h"

using namespace mosaic;

namespace {

namespace fs = std::filesystem;

enum class Folder {
  kEarlierCut,     // an earlier 4 x 4 cut, a file under another pattern, notes, a folder
  kSomeNamesFree,  // an old 2.bmp only, beside the notes: the other names are free
  kNew,            // missing: made by the cut
  kNewDeeper,      // missing, and the folder above it too
};

// Where the cut writes, in the work folder.
std::string OutputOf(Folder folder) { return folder == Folder::kNewDeeper ? "outer/new/out" : "outer/out"; }

struct FaultCase {
  const char* name;
  Folder folder;
  const char* families;  // MOSAIC_FAULT_CALLS
  int error;
  bool no_exchange = false;  // the file system cannot swap two files
  bool from_then_on = false;  // every call from the Nth on fails, undo steps included
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class CommitFaults : public testing::TestWithParam<FaultCase> {
 protected:
  CommitFaults() : work_(root_.Path() + "/work") {
    fs::create_directories(work_ + "/outer");
    const std::vector<uint8_t> bmp = EncodeBmp24(*PatternBitmap(120, 80)->Image());
    WriteTextFile(work_ + "/picture.bmp", std::string(bmp.begin(), bmp.end()));
  }

  ProgramOutcome Cut(const std::vector<std::string>& environment, const std::vector<std::string>& arguments) {
    std::vector<std::string> line = environment;
    line.push_back(MOSAIC_CUT);
    line.insert(line.end(), arguments.begin(), arguments.end());
    return RunProgram("/usr/bin/env", work_, line);
  }

  void Arrange(Folder folder) {
    const std::string out = work_ + "/outer/out";
    WriteTextFile(work_ + "/outer/1.bmp", "a file of the user's beside the output folder");
    if (folder == Folder::kNew || folder == Folder::kNewDeeper) return;
    fs::create_directories(out + "/keep");
    WriteTextFile(out + "/keep/inner.txt", "kept");
    WriteTextFile(out + "/notes.txt", "notes");
    WriteTextFile(out + "/1.png", "another kind");
    if (folder == Folder::kSomeNamesFree) {
      WriteTextFile(out + "/2.bmp", "an old 2.bmp");
      return;
    }
    ASSERT_EQ(Cut({}, {"-q", "-o", "outer/out", "4", "4", "picture.bmp"}).status, 0);
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
};

TEST_P(CommitFaults, LeaveTheFolderAsItWasOrTheNewSet) {
  const FaultCase& fault = GetParam();
  ASSERT_EQ(Cut({}, {"-q", "-o", "reference", "2", "2", "picture.bmp"}).status, 0);
  const TreeSnapshot reference = SnapshotOf(work_ + "/reference");
  fs::remove_all(work_ + "/reference");
  Arrange(fault.folder);
  const TreeSnapshot before = SnapshotOf(work_);
  const std::string output = OutputOf(fault.folder);

  std::vector<std::string> environment = {"LD_PRELOAD=" + std::string(MOSAIC_CALL_FAULTS),
                                          std::string("MOSAIC_FAULT_CALLS=") + fault.families,
                                          "MOSAIC_FAULT_ERRNO=" + std::to_string(fault.error),
                                          std::string("MOSAIC_FAULT_COUNT=") + (fault.from_then_on ? "0" : "1"),
                                          std::string("MOSAIC_FAULT_NO_EXCHANGE=") + (fault.no_exchange ? "1" : "0")};
  // A sanitized build's runtime must come first among the libraries, unless told not
  // to check.
  const char* asan = std::getenv("ASAN_OPTIONS");
  environment.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");

  int failed = 0, unrestored = 0;
  bool succeeded = false;
  for (int n = 1; n <= 400 && !succeeded; ++n) {
    std::vector<std::string> run = environment;
    run.push_back("MOSAIC_FAULT_AT=" + std::to_string(n));
    const ProgramOutcome outcome = Cut(run, {"-q", "--overwrite", "-o", output, "2", "2", "picture.bmp"});
    if (outcome.status == 0) {
      succeeded = true;
      break;
    }
    ++failed;
    SCOPED_TRACE("fault at call " + std::to_string(n) + ": " + outcome.err);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err.find("mosaic-cut: picture.bmp: "), 0u);
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1);
    EXPECT_EQ(outcome.err.find(".mosaic-cut-"), std::string::npos);
    EXPECT_EQ(outcome.err.find("aside"), std::string::npos);
    const TreeSnapshot after = SnapshotOf(work_);
    const bool told = outcome.err.find("; could not put back the earlier " + output + "/") != std::string::npos ||
                      outcome.err.find("; could not take away the new " + output + "/") != std::string::npos;
    if (fault.from_then_on && told) {
      ++unrestored;
      // What stayed is the new file under a name, never a hidden one.
      for (const auto& [path, what] : after) EXPECT_EQ(path.find("/."), std::string::npos) << path;
    } else {
      EXPECT_EQ(TreeDifferences(before, after), "");
    }
    if (HasFailure()) break;
  }
  ASSERT_TRUE(succeeded) << "no run succeeded";
  EXPECT_GT(failed, 0);
  if (fault.from_then_on && fault.folder != Folder::kNew && fault.folder != Folder::kNewDeeper) {
    EXPECT_GT(unrestored, 0) << "no undo step failed";
  }

  // The run that succeeded: the new set, and every other file of the user's as it was.
  TreeSnapshot expected;
  for (const auto& [path, what] : before) {
    if (!path.starts_with(output + "/") || !path.ends_with(".bmp")) expected[path] = what;
  }
  if (fault.folder == Folder::kNewDeeper) expected["outer/new"] = "folder";
  expected[output] = "folder";
  for (const auto& [path, what] : reference) expected[output + "/" + path] = what;
  EXPECT_EQ(TreeDifferences(expected, SnapshotOf(work_)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommitFaults,
    testing::Values(FaultCase{"RenamesOverAnEarlierCut", Folder::kEarlierCut, "rename", EIO},
                    FaultCase{"RenamesWhereNoSwap", Folder::kEarlierCut, "rename", EIO, true},
                    FaultCase{"RenamesAmongFreeNames", Folder::kSomeNamesFree, "rename", ENOSPC},
                    FaultCase{"RenamesAmongFreeNamesWhereNoSwap", Folder::kSomeNamesFree, "rename", ENOSPC, true},
                    FaultCase{"RenamesIntoANewFolder", Folder::kNew, "rename", EIO},
                    FaultCase{"FoldersMade", Folder::kEarlierCut, "mkdir", EACCES},
                    FaultCase{"FoldersMadeWhereNoSwap", Folder::kEarlierCut, "mkdir", EROFS, true},
                    FaultCase{"FoldersMadeForANewFolder", Folder::kNew, "mkdir", ENOSPC},
                    FaultCase{"FoldersMadeForANewFolderInANewFolder", Folder::kNewDeeper, "mkdir", EIO},
                    FaultCase{"RenamesIntoANewFolderInANewFolder", Folder::kNewDeeper, "rename", EIO},
                    FaultCase{"FilesOpenedForANewFolderInANewFolder", Folder::kNewDeeper, "open", EIO},
                    FaultCase{"FilesOpened", Folder::kEarlierCut, "open", EMFILE},
                    FaultCase{"FilesOpenedWhereNoSwap", Folder::kSomeNamesFree, "open", EIO, true},
                    FaultCase{"EveryRenameFromThenOn", Folder::kEarlierCut, "rename", EIO, false, true},
                    FaultCase{"EveryRenameFromThenOnWhereNoSwap", Folder::kEarlierCut, "rename", EIO, true, true}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
