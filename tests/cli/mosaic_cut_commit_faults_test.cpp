// mosaic-cut with a fault at every step of its work: a preload library
// (support/call_faults.cpp) makes the Nth call of a family of file-system calls fail,
// and the real executable cuts into a folder holding an earlier, larger cut and
// unrelated files, with N = 1, 2, ... until a run succeeds. Every failing run exits 1
// with one line that names no hidden path and leaves the whole tree byte for byte as
// it was, with no hidden file; the run that succeeds leaves exactly the new set and
// the unrelated files. Calls that fail from the Nth on, undo steps included, may leave
// the folder changed only with a message that says which files could not be put back
// and that they are kept: the next cut into the folder puts them back.
// A new output folder inside a new folder: a failed run leaves neither.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <climits>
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

  // The preload library's settings for `fault`, and the sanitizer's allowance for it.
  static std::vector<std::string> FaultEnvironment(const FaultCase& fault) {
    std::vector<std::string> environment = {
        "LD_PRELOAD=" + std::string(MOSAIC_CALL_FAULTS), std::string("MOSAIC_FAULT_CALLS=") + fault.families,
        "MOSAIC_FAULT_ERRNO=" + std::to_string(fault.error),
        std::string("MOSAIC_FAULT_COUNT=") + (fault.from_then_on ? "0" : "1"),
        std::string("MOSAIC_FAULT_NO_EXCHANGE=") + (fault.no_exchange ? "1" : "0")};
    // A sanitized build's runtime must come first among the libraries, unless told not
    // to check.
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back("ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    return environment;
  }

  // The 2 x 2 cut's files, made apart and removed again.
  TreeSnapshot ReferenceSet() {
    EXPECT_EQ(Cut({}, {"-q", "-o", "reference", "2", "2", "picture.bmp"}).status, 0);
    const TreeSnapshot reference = SnapshotOf(work_ + "/reference");
    fs::remove_all(work_ + "/reference");
    return reference;
  }

  // The work folder after a 2 x 2 cut into `folder` succeeded: the new set, and every
  // other file of the user's as it was `before`.
  static TreeSnapshot AfterTheCut(Folder folder, const TreeSnapshot& before, const TreeSnapshot& reference) {
    const std::string output = OutputOf(folder);
    TreeSnapshot expected;
    for (const auto& [path, what] : before) {
      if (!path.starts_with(output + "/") || !path.ends_with(".bmp")) expected[path] = what;
    }
    if (folder == Folder::kNewDeeper) expected["outer/new"] = "folder";
    expected[output] = "folder";
    for (const auto& [path, what] : reference) expected[output + "/" + path] = what;
    return expected;
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
};

TEST_P(CommitFaults, LeaveTheFolderAsItWasOrTheNewSet) {
  const FaultCase& fault = GetParam();
  const TreeSnapshot reference = ReferenceSet();
  Arrange(fault.folder);
  const TreeSnapshot before = SnapshotOf(work_);
  const std::string output = OutputOf(fault.folder);
  const std::vector<std::string> environment = FaultEnvironment(fault);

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
      EXPECT_NE(outcome.err.find("; kept for the next cut into " + output + "/ to put back"), std::string::npos);
      // The next cut into the folder, refused without --overwrite, puts everything back first.
      const ProgramOutcome next = Cut({}, {"-q", "-o", output, "2", "2", "picture.bmp"});
      EXPECT_EQ(next.status, 1);
      EXPECT_NE(next.err.find("use --overwrite"), std::string::npos) << next.err;
      EXPECT_EQ(TreeDifferences(before, SnapshotOf(work_)), "");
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
  EXPECT_EQ(TreeDifferences(AfterTheCut(fault.folder, before, reference), SnapshotOf(work_)), "");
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

// mosaic-cut killed (SIGKILL, as a power loss stops it) at the Nth call of a family,
// N = 1, 2, ... until a run completes; after each killed run, the next cut into the
// folder puts it back as it was before it looks at it: a cut refused without
// --overwrite leaves an existing folder byte for byte as before the killed run, with
// no hidden entry, unless the killed run's commit was done, when it holds exactly the
// new set; into a new folder, a cut leaves exactly its set.
class KilledRuns : public CommitFaults {};

TEST_P(KilledRuns, AreRolledBackByTheNextCut) {
  const FaultCase& fault = GetParam();
  const TreeSnapshot reference = ReferenceSet();
  Arrange(fault.folder);
  const TreeSnapshot before = SnapshotOf(work_);
  const TreeSnapshot after_the_cut = AfterTheCut(fault.folder, before, reference);
  const std::string output = OutputOf(fault.folder);
  const bool existed = fault.folder != Folder::kNew && fault.folder != Folder::kNewDeeper;
  std::vector<std::string> environment = FaultEnvironment(fault);
  environment.push_back("MOSAIC_FAULT_ACTION=kill");

  int killed = 0, rolled_back = 0;
  bool completed = false;
  for (int n = 1; n <= 400 && !completed; ++n) {
    std::vector<std::string> run = environment;
    run.push_back("MOSAIC_FAULT_AT=" + std::to_string(n));
    const ProgramOutcome outcome = Cut(run, {"-q", "--overwrite", "-o", output, "2", "2", "picture.bmp"});
    if (outcome.status == 0) {
      completed = true;
      break;
    }
    ++killed;
    SCOPED_TRACE("killed at call " + std::to_string(n) + ": " + outcome.err);
    // The shell that runs it tells a death by a signal as 128 + its number.
    EXPECT_EQ(outcome.status, 128 + SIGKILL) << "not killed";
    const ProgramOutcome next = Cut({}, {"-q", "-o", output, "2", "2", "picture.bmp"});
    const TreeSnapshot now = SnapshotOf(work_);
    if (existed) {
      EXPECT_EQ(next.status, 1);
      EXPECT_NE(next.err.find("use --overwrite"), std::string::npos) << next.err;
    } else {
      EXPECT_EQ(next.status, 0) << next.err;
    }
    if (existed && TreeDifferences(before, now).empty()) {
      ++rolled_back;
    } else {
      // Killed once its commit was done (or cut into a new folder since): the new set,
      // nothing hidden. The folder is made again for the next run.
      EXPECT_EQ(TreeDifferences(after_the_cut, now), "");
      fs::remove_all(work_ + "/outer");
      fs::create_directories(work_ + "/outer");
      Arrange(fault.folder);
      ASSERT_EQ(TreeDifferences(before, SnapshotOf(work_)), "");
    }
    if (HasFailure()) break;
  }
  ASSERT_TRUE(completed) << "no run completed";
  EXPECT_GT(killed, 0);
  if (existed) {
    EXPECT_GT(rolled_back, 0);
  }
  EXPECT_EQ(TreeDifferences(after_the_cut, SnapshotOf(work_)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, KilledRuns,
    testing::Values(FaultCase{"AtARenameOverAnEarlierCut", Folder::kEarlierCut, "rename", 0},
                    FaultCase{"AtARenameWhereNoSwap", Folder::kEarlierCut, "rename", 0, true},
                    FaultCase{"AtARenameAmongFreeNames", Folder::kSomeNamesFree, "rename", 0},
                    FaultCase{"AtARenameAmongFreeNamesWhereNoSwap", Folder::kSomeNamesFree, "rename", 0, true},
                    FaultCase{"AtAnOpenOverAnEarlierCut", Folder::kEarlierCut, "open", 0},
                    FaultCase{"AtAFolderMadeOverAnEarlierCut", Folder::kEarlierCut, "mkdir", 0, true},
                    FaultCase{"AtARenameIntoANewFolder", Folder::kNew, "rename", 0},
                    FaultCase{"AtARenameIntoANewFolderInANewFolder", Folder::kNewDeeper, "rename", 0}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// A hidden folder of an ended run whose journal cannot be rolled back (none of ours):
// the next cut says so on one line, naming the output folder only, cuts all the same,
// and leaves that folder for a later run.
TEST(InterruptedCommits, ThatCannotBeRolledBackAreToldAndKept) {
  ScopedTmpDir tmp;
  TempFolder root;
  // The program's output goes beside its folder: into the test's own folder.
  const std::string work = root.Path() + "/work";
  fs::create_directories(work);
  const std::vector<uint8_t> bmp = EncodeBmp24(*PatternBitmap(40, 20)->Image());
  WriteTextFile(work + "/picture.bmp", std::string(bmp.begin(), bmp.end()));
  // A process number above any the system gives: never a live process, however busy
  // the machine is.
  const std::string kept = work + "/out/.mosaic-cut-" + std::to_string(INT_MAX) + "-1-1-0000abcd";
  fs::create_directories(kept);
  WriteTextFile(kept + "/.journal", "not a journal of ours\n");
  WriteTextFile(kept + "/1.bmp", "an old file");

  const ProgramOutcome outcome = RunProgram(MOSAIC_CUT, work, {"-o", "out", "2", "2", "picture.bmp"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err,
            "mosaic-cut: out/: the earlier files of an interrupted cut could not all be put back; they are kept for "
            "the next cut into this folder to put back\n");
  EXPECT_EQ(TextOf(kept + "/1.bmp"), "an old file");
  EXPECT_TRUE(fs::exists(work + "/out/1.bmp"));
  EXPECT_TRUE(fs::exists(work + "/out/2.bmp"));
}

}  // namespace
