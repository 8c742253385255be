// The journal of a commit and the rollback by it (commit_journal.h): the journal read
// back as written, a journal cut short told from a foreign one, and a commit stopped
// after any of its steps rolled back by what the folders show, again after a rollback
// that could not finish.
#include "platform/system/commit_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/tree_snapshot.h"

using namespace mosaic;

namespace {

namespace fs = std::filesystem;

CommitJournal SampleJournal() {
  return {{12, 34},
          {{"1.bmp", false, {12, 1000}},
           {"name with spaces\nand a line feed.bmp", false, {12, 18446744073709551615ull}},
           {"Мозаика 5.bmp", true, {12, 7}}}};
}

TEST(Journal, IsReadBackAsWritten) {
  const JournalRead read = ParseJournal(JournalText(SampleJournal()));
  EXPECT_EQ(read.state, JournalState::kComplete);
  EXPECT_EQ(read.journal, SampleJournal());
  const JournalRead empty = ParseJournal(JournalText({{1, 2}, {}}));
  EXPECT_EQ(empty.state, JournalState::kComplete);
  EXPECT_TRUE(empty.journal.entries.empty());
}

// Every part of the journal that a write cut short leaves is told as cut: no step of
// its commit had begun.
TEST(Journal, CutShortAtAnyByteIsToldAsCut) {
  const std::string text = JournalText(SampleJournal());
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_EQ(ParseJournal(text.substr(0, length)).state, JournalState::kCut) << length;
  }
}

struct ForeignText {
  const char* name;
  std::function<std::string(std::string)> change;
};

void PrintTo(const ForeignText& c, std::ostream* out) { *out << c.name; }

class ForeignJournals : public testing::TestWithParam<ForeignText> {};

TEST_P(ForeignJournals, AreNeverTakenForJournals) {
  const std::string text = GetParam().change(JournalText(SampleJournal()));
  EXPECT_EQ(ParseJournal(text).state, JournalState::kForeign) << text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForeignJournals,
    testing::Values(
        ForeignText{"AnotherHeader", [](std::string t) { return Replaced(t, "journal 1", "journal 2"); }},
        ForeignText{"AnotherKind", [](std::string t) { return Replaced(t, "new 12 1000", "neu 12 1000"); }},
        ForeignText{"ANumberNotANumber", [](std::string t) { return Replaced(t, "1000", "10x0"); }},
        ForeignText{"ANumberTooLarge", [](std::string t) { return Replaced(t, "18446744073709551615", "18446744073709551616"); }},
        ForeignText{"ALengthTooShort", [](std::string t) { return Replaced(t, "1000 5\n", "1000 4\n"); }},
        ForeignText{"ANameWithASlash", [](std::string t) { return Replaced(t, "1.bmp", "1/bmp"); }},
        ForeignText{"AnEmptyName", [](std::string t) { return Replaced(t, "1000 5\n1.bmp\n", "1000 0\n\n"); }},
        ForeignText{"ANameUp", [](std::string t) { return Replaced(t, "1000 5\n1.bmp\n", "1000 2\n..\n"); }},
        ForeignText{"MoreAfterTheEnd", [](std::string t) { return t + "x"; }},
        ForeignText{"NoTarget", [](std::string t) { return Replaced(t, "target 12 34\n", ""); }}),
    [](const testing::TestParamInfo<ForeignText>& info) { return info.param.name; });

// --- the rollback --------------------------------------------------------------------

class Folder {
 public:
  explicit Folder(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

FileIdentity IdentityOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {info.st_dev, info.st_ino};
}

// One step of a commit, as the commit does it: a rename between two of the folders.
struct Step {
  enum Where { kStaging, kTarget, kAside } from, to;
  const char* name;
  unsigned flags;
};

struct RollbackCase {
  const char* name;
  std::vector<Step> steps;  // in the order the commit does them
};

void PrintTo(const RollbackCase& c, std::ostream* out) { *out << c.name; }

// A target folder with an earlier cut's 1.bmp and 5.bmp and a user's notes, a staging
// folder with the new 1.bmp and 2.bmp, and the journal of the commit that puts them in
// and moves 5.bmp aside.
class Rollbacks : public testing::TestWithParam<RollbackCase> {
 protected:
  Rollbacks()
      : target_(root_.Path() + "/out/"),
        staging_(target_ + ".staging/"),
        aside_(staging_ + ".aside/"),
        made_(fs::create_directories(aside_)) {
    WriteTextFile(target_ + "1.bmp", "old 1");
    WriteTextFile(target_ + "5.bmp", "old 5");
    WriteTextFile(target_ + "notes.txt", "notes");
    WriteTextFile(staging_ + "1.bmp", "new 1");
    WriteTextFile(staging_ + "2.bmp", "new 2");
    journal_.target = IdentityOf(target_);
    journal_.entries = {{"1.bmp", false, IdentityOf(staging_ + "1.bmp")},
                        {"2.bmp", false, IdentityOf(staging_ + "2.bmp")},
                        {"5.bmp", true, IdentityOf(target_ + "5.bmp")}};
  }

  int FdOf(Step::Where where) const {
    return where == Step::kStaging ? staging_fd_.Get() : where == Step::kTarget ? target_fd_.Get() : aside_fd_.Get();
  }

  void Do(const Step& step) {
    ASSERT_EQ(::renameat2(FdOf(step.from), step.name, FdOf(step.to), step.name, step.flags), 0)
        << step.name << ": " << errno;
  }

  RollbackLeft RollBackNow() { return RollBack(journal_, staging_fd_.Get(), target_fd_.Get(), aside_fd_.Get()); }

  // The three folders as before the commit.
  void ExpectAsBefore() {
    const TreeSnapshot target = SnapshotOf(target_);
    EXPECT_EQ(target.at("1.bmp"), "file old 1");
    EXPECT_EQ(target.at("5.bmp"), "file old 5");
    EXPECT_EQ(target.at("notes.txt"), "file notes");
    EXPECT_EQ(target.count("2.bmp"), 0u);
    const TreeSnapshot staging = SnapshotOf(staging_);
    EXPECT_EQ((TreeSnapshot{{"1.bmp", "file new 1"}, {"2.bmp", "file new 2"}, {".aside", "folder"}}), staging);
  }

  TempFolder root_;
  std::string target_, staging_, aside_;
  bool made_;  // the folders, before they are opened
  CommitJournal journal_;
  Folder target_fd_{target_}, staging_fd_{staging_}, aside_fd_{aside_};
};

TEST_P(Rollbacks, UndoEveryStepSeenDoneAfterAnyStep) {
  const std::vector<Step>& steps = GetParam().steps;
  for (std::size_t done = 0; done <= steps.size(); ++done) {
    SCOPED_TRACE(std::to_string(done) + " steps done");
    for (std::size_t i = 0; i < done; ++i) Do(steps[i]);
    const RollbackLeft left = RollBackNow();
    EXPECT_TRUE(left.Done()) << left.error;
    ExpectAsBefore();
    // Once more changes nothing.
    EXPECT_TRUE(RollBackNow().Done());
    ExpectAsBefore();
    if (HasFailure()) return;
  }
}

// A step that cannot be undone now (the displaced file's name taken meanwhile) is told,
// the rest undone; once the name is free, the rollback run again finishes it.
TEST_P(Rollbacks, ThatCannotFinishAreDoneByTheNextOne) {
  for (const Step& step : GetParam().steps) Do(step);
  WriteTextFile(target_ + "5.bmp", "taken meanwhile");
  const RollbackLeft left = RollBackNow();
  EXPECT_EQ(left.old_files, std::vector<std::string>{"5.bmp"});
  EXPECT_TRUE(left.new_files.empty());
  EXPECT_EQ(left.error, EEXIST);
  EXPECT_EQ(SnapshotOf(target_).at("1.bmp"), "file old 1");
  fs::remove(target_ + "5.bmp");
  EXPECT_TRUE(RollBackNow().Done());
  ExpectAsBefore();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Rollbacks,
    testing::Values(RollbackCase{"Swapped",
                                 {{Step::kStaging, Step::kTarget, "1.bmp", RENAME_EXCHANGE},
                                  {Step::kStaging, Step::kTarget, "2.bmp", RENAME_NOREPLACE},
                                  {Step::kTarget, Step::kAside, "5.bmp", RENAME_NOREPLACE}}},
                    RollbackCase{"MovedAsideWhereNoSwap",
                                 {{Step::kTarget, Step::kAside, "1.bmp", RENAME_NOREPLACE},
                                  {Step::kStaging, Step::kTarget, "1.bmp", RENAME_NOREPLACE},
                                  {Step::kStaging, Step::kTarget, "2.bmp", RENAME_NOREPLACE},
                                  {Step::kTarget, Step::kAside, "5.bmp", RENAME_NOREPLACE}}}),
    [](const testing::TestParamInfo<RollbackCase>& info) { return info.param.name; });

TEST(JournalFile, IsWrittenDurablyReadAndRemoved) {
  TempFolder root;
  const Folder folder(root.Path());
  EXPECT_EQ(ReadJournal(folder.Get()).state, JournalState::kNone);
  EXPECT_EQ(WriteJournal(folder.Get(), SampleJournal()), 0);
  const JournalRead read = ReadJournal(folder.Get());
  EXPECT_EQ(read.state, JournalState::kComplete);
  EXPECT_EQ(read.journal, SampleJournal());
  // Never over another journal.
  EXPECT_EQ(WriteJournal(folder.Get(), SampleJournal()), EEXIST);
  EXPECT_EQ(RemoveJournal(folder.Get()), 0);
  EXPECT_EQ(ReadJournal(folder.Get()).state, JournalState::kNone);
  EXPECT_EQ(RemoveJournal(folder.Get()), 0);
}

}  // namespace
