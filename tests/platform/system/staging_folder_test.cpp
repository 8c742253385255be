// The staging folder: its names, written and recognised in one place; made inside an
// existing output folder or beside a new one; removed with everything inside it (never
// through a link) unless it became the output folder; and the folders of ended runs
// told from those of live ones.
#include "platform/system/staging_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hostile/allocation_meter.h"
#include "platform/base/errors.h"
#include "platform/system/commit_journal.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/tree_snapshot.h"

using namespace mosaic;

namespace {

namespace fs = std::filesystem;

// --- names ------------------------------------------------------------------------------

struct NameCase {
  std::string label;
  std::string output_name;
  StagingMark mark;
  std::string name;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class StagingNames : public testing::TestWithParam<NameCase> {};

TEST_P(StagingNames, AreWrittenAndReadBack) {
  EXPECT_EQ(StagingFolderName(GetParam().output_name, GetParam().mark), GetParam().name);
  EXPECT_EQ(ParseStagingFolderName(GetParam().output_name, GetParam().name), GetParam().mark);
}

constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, StagingNames,
    testing::Values(NameCase{"Inside", "", {12, 34, 5, 0xab, true}, ".mosaic-cut-12-34-5-000000ab"},
                    NameCase{"Beside", "out", {12, 34, 5, 0xab, true}, ".out.mosaic-cut-12-34-5-000000ab"},
                    NameCase{"LargestNumbers", "Мозаика 1", {INT_MAX, kLargest, kLargest, 0xffffffff, true},
                             ".Мозаика 1.mosaic-cut-2147483647-18446744073709551615-18446744073709551615-ffffffff"},
                    // The names of versions that kept no start time.
                    NameCase{"OlderInside", "", {7, 0, 0, 0x0badcafe, false}, ".mosaic-cut-7-0-0badcafe"},
                    NameCase{"OlderBeside", "out", {7, 0, 3, 0, false}, ".out.mosaic-cut-7-3-00000000"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// Output folders with the longest names a file system takes: the hidden name beside
// stays within NAME_MAX with the largest numbers, is read back, holds the output
// name's beginning cut at the start of a character, and differs for two names that
// begin alike.
TEST(LongStagingNames, FitAndStayApart) {
  const std::string cyrillic = [] {
    std::string name;
    while (name.size() + 2 <= NAME_MAX) name += "Ж";
    return name;
  }();
  const std::string ascii(NAME_MAX, 'a');
  const std::string alike = std::string(NAME_MAX - 1, 'a') + "b";
  const StagingMark largest{INT_MAX, kLargest, kLargest, 0xffffffff, true};
  for (const std::string& output_name : {ascii, alike, cyrillic, std::string(171, 'c'), std::string(172, 'c')}) {
    SCOPED_TRACE(output_name.size());
    const std::string name = StagingFolderName(output_name, largest);
    EXPECT_LE(name.size(), static_cast<std::size_t>(NAME_MAX));
    EXPECT_EQ(ParseStagingFolderName(output_name, name), largest);
    const std::size_t kept = std::min(name.find('~'), name.find(".mosaic-cut-")) - 1;
    EXPECT_EQ(name.substr(1, kept), output_name.substr(0, kept));
    if (kept < output_name.size()) {
      EXPECT_NE(static_cast<unsigned char>(output_name[kept]) & 0xC0, 0x80);
    }
  }
  EXPECT_NE(StagingFolderName(ascii, largest), StagingFolderName(alike, largest));
  EXPECT_EQ(StagingFolderName(std::string(171, 'c'), largest).find('~'), std::string::npos);
  EXPECT_FALSE(ParseStagingFolderName(alike, StagingFolderName(ascii, largest)));
}

// Names that are not a staging folder's for the output folder "out" (or, with an empty
// output name, inside a folder).
struct ForeignCase {
  std::string output_name;
  std::string name;
};

void PrintTo(const ForeignCase& c, std::ostream* out) { *out << "'" << c.output_name << "' " << c.name; }

class ForeignNames : public testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignNames, AreNotStagingFolders) {
  EXPECT_EQ(ParseStagingFolderName(GetParam().output_name, GetParam().name), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, ForeignNames,
                         testing::Values(ForeignCase{"out", ".out.mosaic-cut-notours"},
                                         ForeignCase{"out", ".other"},
                                         ForeignCase{"out", ".out.mosaic-cut-1-2-3"},
                                         ForeignCase{"out", ".out.mosaic-cut-1-2-3-0000000G"},
                                         ForeignCase{"out", ".out.mosaic-cut-1-2-3-000000abc"},
                                         ForeignCase{"out", ".out.mosaic-cut-1-2-3-000000a"},
                                         ForeignCase{"out", ".out.mosaic-cut-+1-2-3-0000000a"},
                                         ForeignCase{"out", ".out.mosaic-cut--1-2-3-0000000a"},
                                         ForeignCase{"out", ".out.mosaic-cut-1 -2-3-0000000a"},
                                         ForeignCase{"out", ".out.mosaic-cut-1-2-3-0000000a-0"},
                                         ForeignCase{"out", ".out.mosaic-cut-99999999999999999999-2-3-0000000a"},
                                         ForeignCase{"out", ".outer.mosaic-cut-1-2-3-0000000a"},
                                         ForeignCase{"out", "out.mosaic-cut-1-2-3-0000000a"},
                                         ForeignCase{"out", ".mosaic-cut-1-2-3-0000000a"},
                                         ForeignCase{"", ".out.mosaic-cut-1-2-3-0000000a"},
                                         ForeignCase{"", "mosaic-cut-1-2-3-0000000a"},
                                         ForeignCase{"", ".mosaic-cut-1-2-3-0000000a/"}),
                         [](const testing::TestParamInfo<ForeignCase>& info) {
                           return "Name" + std::to_string(info.index);
                         });

// --- the folder -------------------------------------------------------------------------

class Staging : public testing::Test {
 protected:
  Staging() : folder_(root_.Path() + "/out/") {}

  // The entries of `path`, sorted.
  static std::vector<std::string> In(const std::string& path) { return FolderEntries(path); }

  TempFolder root_;
  std::string folder_;
};

TEST_F(Staging, InsideAnExistingFolderItIsHiddenAndNamedForThisProcess) {
  fs::create_directory(folder_);
  WriteTextFile(folder_ + "earlier.txt", "mine");
  const StagingFolder staging(folder_);
  ASSERT_TRUE(staging.Path().starts_with(folder_)) << staging.Path();
  ASSERT_TRUE(staging.Path().ends_with("/")) << staging.Path();
  const std::string name = fs::path(staging.Path().substr(0, staging.Path().size() - 1)).filename();
  const std::optional<StagingMark> mark = ParseStagingFolderName("", name);
  ASSERT_TRUE(mark) << name;
  EXPECT_EQ(mark->pid, ::getpid());
  EXPECT_TRUE(mark->has_start);
  EXPECT_TRUE(fs::is_directory(staging.Path()));
}

TEST_F(Staging, BesideANewFolderItMakesTheFoldersAboveButNotTheFolder) {
  const std::string folder = root_.Path() + "/a/b/new/";
  {
    const StagingFolder staging(folder);
    const std::string name = fs::path(staging.Path().substr(0, staging.Path().size() - 1)).filename();
    EXPECT_TRUE(ParseStagingFolderName("new", name)) << name;
    EXPECT_EQ(staging.Path().substr(0, staging.Path().size() - name.size() - 1), root_.Path() + "/a/b/");
    EXPECT_FALSE(fs::exists(folder));
  }
  // Given up without a commit: nothing but the folders above.
  EXPECT_EQ(In(root_.Path() + "/a/b"), std::vector<std::string>{});
}

// Files, folders in folders, links to a folder and a file outside, an empty folder:
// all gone with the staging folder, and what the links point to untouched.
TEST_F(Staging, IsRemovedWithEverythingInsideButNothingALinkPointsTo) {
  fs::create_directory(folder_);
  WriteTextFile(folder_ + "earlier.txt", "mine");
  const std::string outside = root_.Path() + "/outside";
  fs::create_directories(outside + "/inner");
  WriteTextFile(outside + "/inner/precious.txt", "keep");
  WriteTextFile(outside + "/file.txt", "keep too");
  {
    const StagingFolder staging(folder_);
    const std::string& path = staging.Path();
    WriteTextFile(path + "1.bmp", "fragment");
    fs::create_directories(path + ".aside/deeper/deepest");
    fs::create_directories(path + "empty");
    WriteTextFile(path + ".aside/1.bmp", "an old file moved aside");
    WriteTextFile(path + ".aside/deeper/deepest/2.bmp", "deep");
    fs::create_directory_symlink(outside, path + "to-folder");
    fs::create_directory_symlink(outside + "/inner", path + ".aside/deeper/to-inner");
    fs::create_symlink(outside + "/file.txt", path + "to-file");
    fs::create_symlink(root_.Path() + "/nowhere", path + "dangling");
    ASSERT_EQ(::mkfifo((path + "pipe").c_str(), 0600), 0);
  }
  EXPECT_EQ(In(folder_), std::vector<std::string>{"earlier.txt"});
  EXPECT_EQ(TextOf(outside + "/inner/precious.txt"), "keep");
  EXPECT_EQ(TextOf(outside + "/file.txt"), "keep too");
  EXPECT_EQ(In(outside), (std::vector<std::string>{"file.txt", "inner"}));
}

// A removal often runs because memory ran out: it takes none, also for more entries
// than one reading of the folder gives and for folders within.
TEST_F(Staging, IsRemovedWithoutTakingMemory) {
  std::optional<StagingFolder> staging(std::in_place, folder_);
  const std::string path = staging->Path();
  fs::create_directories(path + ".aside/deeper");
  for (int n = 0; n < 1500; ++n) {
    const std::string name = "fragment-with-a-long-name-" + std::to_string(n) + ".bmp";
    WriteTextFile(path + name, "fragment");
    if (n % 3 == 0) WriteTextFile(path + ".aside/deeper/" + name, "moved aside");
  }
  allocation_meter::Reset();
  const int64_t before = allocation_meter::Current();
  staging.reset();
  EXPECT_EQ(allocation_meter::Peak() - before, 0);
  EXPECT_EQ(In(root_.Path()), std::vector<std::string>{});
}

TEST_F(Staging, ACommitOfANewFolderIsOneRename) {
  {
    StagingFolder staging(folder_);
    WriteTextFile(staging.Path() + "1.bmp", "one");
    WriteTextFile(staging.Path() + "2.bmp", "two");
    staging.Commit({"1.bmp", "2.bmp"});
  }
  EXPECT_EQ(In(root_.Path()), std::vector<std::string>{"out"});
  EXPECT_EQ(In(folder_), (std::vector<std::string>{"1.bmp", "2.bmp"}));
  EXPECT_EQ(TextOf(folder_ + "2.bmp"), "two");
}

TEST_F(Staging, ACommitIntoAnExistingFolderReplacesItsFilesOfTheNamesOnly) {
  fs::create_directory(folder_);
  WriteTextFile(folder_ + "1.bmp", "old");
  WriteTextFile(folder_ + "9.bmp", "other");
  {
    StagingFolder staging(folder_);
    WriteTextFile(staging.Path() + "1.bmp", "new");
    WriteTextFile(staging.Path() + "2.bmp", "two");
    staging.Commit({"1.bmp", "2.bmp"});
  }
  EXPECT_EQ(In(folder_), (std::vector<std::string>{"1.bmp", "2.bmp", "9.bmp"}));
  EXPECT_EQ(TextOf(folder_ + "1.bmp"), "new");
  EXPECT_EQ(TextOf(folder_ + "9.bmp"), "other");
}

// A new output folder that appeared while the files were written (another run made it)
// gets the files one by one, its own files kept.
TEST_F(Staging, ACommitOfANewFolderThatAppearedMeanwhileGoesInto) {
  {
    StagingFolder staging(folder_);
    WriteTextFile(staging.Path() + "1.bmp", "new");
    fs::create_directory(folder_);
    WriteTextFile(folder_ + "theirs.txt", "made meanwhile");
    staging.Commit({"1.bmp"});
  }
  EXPECT_EQ(In(root_.Path()), std::vector<std::string>{"out"});
  EXPECT_EQ(In(folder_), (std::vector<std::string>{"1.bmp", "theirs.txt"}));
}

// The files of a folder that appeared meanwhile are looked at again before any goes in:
// the check called then may refuse the commit, and the folder keeps its own files; a
// new folder that is still missing takes the files in one rename without the check.
TEST_F(Staging, ACommitOfANewFolderThatAppearedMeanwhileChecksItFirst) {
  int checks = 0;
  const auto refuse = [&checks]() -> std::vector<std::string> {
    ++checks;
    throw EFCreateError("a mix refused");
  };
  {
    StagingFolder staging(folder_);
    WriteTextFile(staging.Path() + "1.bmp", "new");
    fs::create_directory(folder_);
    WriteTextFile(folder_ + "1.bmp", "an earlier cut's");
    EXPECT_THROW(staging.Commit({"1.bmp"}, refuse), EFCreateError);
  }
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(In(root_.Path()), std::vector<std::string>{"out"});
  EXPECT_EQ(In(folder_), std::vector<std::string>{"1.bmp"});
  EXPECT_EQ(TextOf(folder_ + "1.bmp"), "an earlier cut's");
  fs::remove_all(folder_);
  {
    StagingFolder staging(folder_);
    WriteTextFile(staging.Path() + "1.bmp", "new");
    staging.Commit({"1.bmp"}, refuse);
  }
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(In(folder_), std::vector<std::string>{"1.bmp"});
}

// An empty folder made meanwhile is not replaced by the rename either.
TEST_F(Staging, ACommitOfANewFolderLeavesAnEmptyOneMadeMeanwhileInPlace) {
  struct stat made {};
  {
    StagingFolder staging(folder_);
    WriteTextFile(staging.Path() + "1.bmp", "new");
    fs::create_directory(folder_);
    ASSERT_EQ(::stat(folder_.c_str(), &made), 0);
    staging.Commit({"1.bmp"});
  }
  struct stat after {};
  ASSERT_EQ(::stat(folder_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, made.st_ino);
  EXPECT_EQ(In(folder_), std::vector<std::string>{"1.bmp"});
}

// --- folders of ended runs --------------------------------------------------------------

// A process that makes a staging folder for `folder`, writes into it and is killed
// before it can remove it; the path of what it left.
std::string LeftByAKilledProcess(const std::string& folder) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    const StagingFolder staging(folder);
    WriteTextFile(staging.Path() + "1.bmp", "written before the kill");
    fs::create_directories(staging.Path() + ".aside/inner");
    WriteTextFile(staging.Path() + ".aside/inner/old.bmp", "moved aside");
    const std::string& path = staging.Path();
    if (::write(pipe_ends[1], path.data(), path.size()) < 0) ::_exit(1);
    ::raise(SIGKILL);
    ::_exit(1);
  }
  ::close(pipe_ends[1]);
  std::string path;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) path.append(buffer, got);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? path : "";
}

// The number of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A folder holding a fragment; with the owner mark a staging folder of this program
// has, when `marked`.
// A process number above any the system gives: never a live process, and never reused
// while a test runs, however busy the machine is.
constexpr int64_t kNoSuchProcess = INT_MAX;

void MakeFolderNamed(const std::string& path, bool marked = true) {
  fs::create_directory(path);
  WriteTextFile(path + "/1.bmp", "a fragment");
  if (!marked) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteOwnerMark(fd, fs::path(path).filename()), 0);
  ::close(fd);
}

TEST_F(Staging, AKilledRunsFolderIsRemovedByTheNextOne) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "inside an existing folder" : "beside a new folder");
    if (existing) fs::create_directory(folder_);
    const std::string left = LeftByAKilledProcess(folder_);
    ASSERT_NE(left, "");
    ASSERT_TRUE(fs::is_directory(left));
    {
      const StagingFolder next(folder_);
      EXPECT_FALSE(fs::exists(left));
    }
    EXPECT_EQ(In(root_.Path()), existing ? std::vector<std::string>{"out"} : std::vector<std::string>{});
    if (existing) {
      EXPECT_EQ(In(folder_), std::vector<std::string>{});
    }
    fs::remove_all(folder_);
  }
}

// Which folders of the staging names a sweep removes: those whose process is gone or is
// another process with the same number; not those of this process, locked or not, nor
// names of other shapes, nor a link of a staging name to a folder elsewhere.
TEST_F(Staging, ASweepRemovesOnlyTheFoldersOfEndedRuns) {
  fs::create_directory(folder_);
  const StagingFolder live(folder_);
  const std::string live_name = fs::path(live.Path().substr(0, live.Path().size() - 1)).filename();
  const StagingMark own = *ParseStagingFolderName("", live_name);
  const pid_t ended = EndedProcess();

  // This process between making a folder and locking it.
  const std::string unlocked_own = StagingFolderName("", {own.pid, own.start, own.serial + 1000, 1, true});
  // A process of an older version, alive, which took no lock.
  const std::string older_own = StagingFolderName("", {own.pid, 0, 1, 2, false});
  const std::string older_ended = StagingFolderName("", {ended, 0, 1, 2, false});
  const std::string ended_run = StagingFolderName("", {ended, own.start, 1, 3, true});
  // This process's number with another start time: the number was reused.
  const std::string reused = StagingFolderName("", {own.pid, own.start + 1, 1, 4, true});
  const std::string link = StagingFolderName("", {ended, own.start, 1, 5, true});
  const std::string file = StagingFolderName("", {ended, own.start, 1, 6, true});
  for (const std::string& name : {unlocked_own, older_own, older_ended, ended_run, reused}) {
    MakeFolderNamed(folder_ + name);
  }
  const std::string outside = root_.Path() + "/outside";
  MakeFolderNamed(outside, false);
  fs::create_directory_symlink(outside, folder_ + link);
  WriteTextFile(folder_ + file, "a file of that name");
  MakeFolderNamed(folder_ + ".mosaic-cut-notours");
  MakeFolderNamed(folder_ + ".other");

  RemoveStaleStagingFolders(folder_, "");

  std::vector<std::string> kept = {live_name, unlocked_own, older_own, link, file, ".mosaic-cut-notours", ".other"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(In(folder_), kept);
  EXPECT_EQ(In(folder_ + live_name), std::vector<std::string>{".owner"});
  EXPECT_EQ(In(outside), std::vector<std::string>{"1.bmp"});
  EXPECT_EQ(In(folder_ + unlocked_own), (std::vector<std::string>{".owner", "1.bmp"}));
}

// The sweep beside a new folder looks at the names for that folder only.
TEST_F(Staging, ASweepBesideAFolderKeepsToItsName) {
  const pid_t ended = EndedProcess();
  const std::string ours = StagingFolderName("out", {ended, 1, 1, 1, true});
  const std::string other = StagingFolderName("outer", {ended, 1, 1, 1, true});
  const std::string inside = StagingFolderName("", {ended, 1, 1, 1, true});
  for (const std::string& name : {ours, other, inside}) MakeFolderNamed(root_.Path() + "/" + name);
  RemoveStaleStagingFolders(root_.Path() + "/", "out");
  std::vector<std::string> kept = {other, inside};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(In(root_.Path()), kept);
}

// A folder of the staging naming of an ended run that holds anything but is not marked
// as ours (no owner mark, no journal) may be a user's: it stays. Empty, it goes: a run
// killed between making its folder and marking it.
TEST_F(Staging, ASweepKeepsAnUnmarkedFolderThatHoldsAnything) {
  fs::create_directory(folder_);
  const int64_t ended = kNoSuchProcess;
  const std::string lookalike = StagingFolderName("", {ended, 1, 1, 1, true});
  const std::string wrong_mark = StagingFolderName("", {ended, 1, 1, 2, true});
  const std::string empty = StagingFolderName("", {ended, 1, 1, 3, true});
  const std::string marked = StagingFolderName("", {ended, 1, 1, 4, true});
  // Killed while it wrote its mark: the mark's beginning, or nothing, and no other file.
  const std::string mark_cut = StagingFolderName("", {ended, 1, 1, 5, true});
  const std::string mark_empty = StagingFolderName("", {ended, 1, 1, 6, true});
  const std::string mark_cut_and_more = StagingFolderName("", {ended, 1, 1, 7, true});
  fs::create_directory(folder_ + mark_cut);
  WriteTextFile(folder_ + mark_cut + "/.owner", mark_cut.substr(0, 10));
  fs::create_directory(folder_ + mark_empty);
  WriteTextFile(folder_ + mark_empty + "/.owner", "");
  MakeFolderNamed(folder_ + mark_cut_and_more, false);
  WriteTextFile(folder_ + mark_cut_and_more + "/.owner", "");
  MakeFolderNamed(folder_ + lookalike, false);
  MakeFolderNamed(folder_ + wrong_mark, false);
  WriteTextFile(folder_ + wrong_mark + "/.owner", lookalike + "\n");
  fs::create_directory(folder_ + empty);
  MakeFolderNamed(folder_ + marked);
  EXPECT_TRUE(RemoveStaleStagingFolders(folder_, ""));
  std::vector<std::string> kept = {lookalike, wrong_mark, mark_cut_and_more};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(In(folder_), kept);
  EXPECT_EQ(In(folder_ + lookalike), std::vector<std::string>{"1.bmp"});
}

// An ended run's folder with a journal: its commit, cut short after a swap and a file
// moved to a free name, is rolled back first, then the folder goes. One whose journal
// is not ours stays, told.
TEST_F(Staging, ASweepRollsBackACommitCutShortThenRemovesItsFolder) {
  fs::create_directory(folder_);
  WriteTextFile(folder_ + "1.bmp", "old 1");
  WriteTextFile(folder_ + "notes.txt", "notes");
  const TreeSnapshot before = SnapshotOf(folder_);
  const std::string name = StagingFolderName("", {kNoSuchProcess, 1, 1, 1, true});
  MakeFolderNamed(folder_ + name);
  WriteTextFile(folder_ + name + "/2.bmp", "new 2");
  const auto identity = [](const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return FileIdentity{info.st_dev, info.st_ino};
  };
  const CommitJournal journal{identity(folder_),
                              {{"1.bmp", false, identity(folder_ + name + "/1.bmp")},
                               {"2.bmp", false, identity(folder_ + name + "/2.bmp")}}};
  {
    const int fd = ::open((folder_ + name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WriteJournal(fd, journal), 0);
    ::close(fd);
  }
  ASSERT_EQ(::renameat2(AT_FDCWD, (folder_ + name + "/1.bmp").c_str(), AT_FDCWD, (folder_ + "1.bmp").c_str(),
                        RENAME_EXCHANGE),
            0);
  fs::rename(folder_ + name + "/2.bmp", folder_ + "2.bmp");
  ASSERT_EQ(TextOf(folder_ + "1.bmp"), "a fragment");
  ASSERT_EQ(TextOf(folder_ + name + "/1.bmp"), "old 1");

  EXPECT_TRUE(RemoveStaleStagingFolders(folder_, ""));
  EXPECT_EQ(TreeDifferences(before, SnapshotOf(folder_)), "");

  const std::string foreign = StagingFolderName("", {kNoSuchProcess, 1, 1, 2, true});
  MakeFolderNamed(folder_ + foreign);
  WriteTextFile(folder_ + foreign + "/.journal", "not a journal of ours\n");
  EXPECT_FALSE(RemoveStaleStagingFolders(folder_, ""));
  EXPECT_EQ(In(folder_ + foreign), (std::vector<std::string>{".journal", ".owner", "1.bmp"}));
}

// The owner mark a folder made beside brings along when it becomes the output folder
// goes with the next run once its run has ended; a user's file of that name stays.
TEST_F(Staging, ASweepRemovesTheOwnerMarkOfAnEndedRunThatBecameTheFolder) {
  fs::create_directory(folder_);
  const std::string dead = StagingFolderName("out", {kNoSuchProcess, 1, 1, 1, true});
  WriteTextFile(folder_ + ".owner", dead + "\n");
  EXPECT_TRUE(RemoveStaleStagingFoldersOf(folder_));
  EXPECT_EQ(In(folder_), std::vector<std::string>{});
  WriteTextFile(folder_ + ".owner", "a user's own file\n");
  EXPECT_TRUE(RemoveStaleStagingFoldersOf(folder_));
  EXPECT_EQ(In(folder_), std::vector<std::string>{".owner"});
}

// A new output folder with the longest name the file system takes is made by the
// commit's rename, and a killed run's folder beside it is found by the next run.
TEST_F(Staging, ANewFolderOfTheLongestNameIsMadeAndSwept) {
  const std::string folder = root_.Path() + "/" + std::string(NAME_MAX, 'n') + "/";
  {
    StagingFolder staging(folder);
    WriteTextFile(staging.Path() + "1.bmp", "new");
    staging.Commit({"1.bmp"});
  }
  EXPECT_EQ(In(folder), std::vector<std::string>{"1.bmp"});
  fs::remove_all(folder);
  const std::string left = LeftByAKilledProcess(folder);
  ASSERT_NE(left, "");
  { const StagingFolder next(folder); }
  EXPECT_EQ(In(root_.Path()), std::vector<std::string>{});
}

TEST_F(Staging, AFolderThatCannotBeMadeIsNamedInTheError) {
  WriteTextFile(root_.Path() + "/file", "not a folder");
  try {
    const StagingFolder staging(root_.Path() + "/file/out/");
    FAIL() << "made inside a file";
  } catch (const EInOutError& error) {
    EXPECT_EQ(std::string(error.what()).find("Cannot create folder " + root_.Path() + "/file"), 0u) << error.what();
  }
}

}  // namespace
