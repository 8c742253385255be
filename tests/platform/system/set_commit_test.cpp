// Replacing a set of files as one (CommitSet), on real folders: the new files at their
// names, the old ones swapped into the staging folder and the displaced ones in the
// aside folder; and every refusal or failure part way through undone, the target
// folder as it was, the message naming final paths only. Faults at every step of the
// real program are in tests/cli/mosaic_cut_commit_faults_test.cpp.
#include "platform/system/set_commit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "support/temp_folder.h"
#include "support/tree_snapshot.h"

using namespace mosaic;

namespace {

namespace fs = std::filesystem;

// Names and what they hold; a name ending in "/" is a folder (holding one file).
using Files = std::map<std::string, std::string>;

void Make(const std::string& folder, const Files& files) {
  fs::create_directories(folder);
  for (const auto& [name, text] : files) {
    if (name.ends_with('/')) {
      fs::create_directories(folder + "/" + name);
      WriteTextFile(folder + "/" + name + "inside", text);
    } else {
      WriteTextFile(folder + "/" + name, text);
    }
  }
}

TreeSnapshot Expected(const Files& files) {
  TreeSnapshot snapshot;
  for (const auto& [name, text] : files) {
    if (name.ends_with('/')) {
      snapshot[name.substr(0, name.size() - 1)] = "folder";
      snapshot[name + "inside"] = "file " + text;
    } else {
      snapshot[name] = "file " + text;
    }
  }
  return snapshot;
}

struct CommitCase {
  const char* name;
  Files target;
  Files staging;
  std::vector<std::string> names;
  std::vector<std::string> displaced;
  std::string error;  // the message, TARGET standing for the target folder; "" for none
  Files target_after;
  Files staging_after;  // the aside folder's files as "aside/NAME"
};

void PrintTo(const CommitCase& c, std::ostream* out) { *out << c.name; }

class Commits : public testing::TestWithParam<CommitCase> {};

TEST_P(Commits, ReplaceTheSetOrNothing) {
  const CommitCase& c = GetParam();
  TempFolder root;
  const std::string target = root.Path() + "/target", staging = target + "/.staging";
  Make(target, c.target);
  Make(staging, c.staging);
  std::string error;
  try {
    CommitSet(staging, target + "/", c.names, c.displaced, staging + "/aside");
  } catch (const EFCreateError& raised) {
    error = raised.what();
  }
  std::string expected_error = c.error;
  if (const std::size_t at = expected_error.find("TARGET/"); at != std::string::npos) {
    expected_error.replace(at, 6, target);
  }
  EXPECT_EQ(error, expected_error);
  // The staging folder lies inside the target folder, as the program makes it.
  TreeSnapshot expected = Expected(c.target_after);
  expected[".staging"] = "folder";
  for (const auto& [path, what] : Expected(c.staging_after)) {
    expected[".staging/" + path] = what;
    if (path.starts_with("aside/")) expected[".staging/aside"] = "folder";
  }
  TreeSnapshot after = SnapshotOf(target);
  // An aside folder an undo left empty is the staging folder owner's to remove.
  if (!c.error.empty() && after.contains(".staging/aside")) {
    EXPECT_TRUE(fs::is_empty(staging + "/aside"));
    after.erase(".staging/aside");
  }
  EXPECT_EQ(TreeDifferences(expected, after), "");
}

const Files kOldSet = {{"1.bmp", "old 1"}, {"2.bmp", "old 2"}, {"5.bmp", "old 5"}, {"notes.txt", "notes"}};
const Files kNewSet = {{"1.bmp", "new 1"}, {"2.bmp", "new 2"}, {"3.bmp", "new 3"}};
const std::vector<std::string> kNewNames = {"1.bmp", "2.bmp", "3.bmp"};

INSTANTIATE_TEST_SUITE_P(
    Table, Commits,
    testing::Values(
        CommitCase{"SwapsPlacesAndMovesAside",
                   kOldSet,
                   kNewSet,
                   kNewNames,
                   {"5.bmp", "9.bmp", "1.bmp"},  // one gone meanwhile, one of the new names: skipped
                   "",
                   {{"1.bmp", "new 1"}, {"2.bmp", "new 2"}, {"3.bmp", "new 3"}, {"notes.txt", "notes"}},
                   {{"1.bmp", "old 1"}, {"2.bmp", "old 2"}, {"aside/5.bmp", "old 5"}}},
        CommitCase{"IntoAnEmptyFolder", {}, kNewSet, kNewNames, {}, "", kNewSet, {}},
        CommitCase{"AMissingNewFileUndoesTheSwapsBefore",
                   kOldSet,
                   {{"1.bmp", "new 1"}, {"2.bmp", "new 2"}},
                   kNewNames,
                   {"5.bmp"},
                   "Cannot create file TARGET/3.bmp: No such file or directory",
                   kOldSet,
                   {{"1.bmp", "new 1"}, {"2.bmp", "new 2"}}},
        CommitCase{"AFolderUnderANameIsSwappedBackAndRefused",
                   {{"1.bmp", "old 1"}, {"2.bmp/", "a folder's file"}},
                   kNewSet,
                   kNewNames,
                   {},
                   "Cannot create file TARGET/2.bmp: Is a directory",
                   {{"1.bmp", "old 1"}, {"2.bmp/", "a folder's file"}},
                   kNewSet},
        CommitCase{"ADisplacedFolderIsRefused",
                   {{"1.bmp", "old 1"}, {"7.bmp/", "a folder's file"}},
                   kNewSet,
                   kNewNames,
                   {"7.bmp"},
                   "Cannot replace file TARGET/7.bmp: Is a directory",
                   {{"1.bmp", "old 1"}, {"7.bmp/", "a folder's file"}},
                   kNewSet}),
    [](const testing::TestParamInfo<CommitCase>& info) { return info.param.name; });

TEST(CommitSet, AMissingTargetFolderIsToldByItsPath) {
  TempFolder root;
  Make(root.Path() + "/staging", kNewSet);
  try {
    CommitSet(root.Path() + "/staging", root.Path() + "/gone/", kNewNames, {}, root.Path() + "/staging/aside");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot write into folder " + root.Path() + "/gone/: No such file or directory");
  }
  EXPECT_EQ(FolderEntries(root.Path() + "/staging"), (std::vector<std::string>{"1.bmp", "2.bmp", "3.bmp"}));
}

}  // namespace
