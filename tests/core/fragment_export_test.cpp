// Writing the fragments as numbered BMP files into "Moz" beside the executable, and the
// choice of that folder or of "Moz" in the pictures folder, with the messages when
// neither can be used. The faults of the disk during the export are the table of
// tool/disk_faults_test.cpp.
#include "core/fragment_export.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/system/file_release.h"
#include "support/expected_bmp.h"
#include "support/fake_application.h"
#include "support/mosaic_rig.h"
#include "support/refused_threads.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"
#include "support/unprivileged_run.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<unsigned char>;

// The file of the PatternColor rectangle whose top left is (left, top).
Bytes PatternBmp(int32_t left, int32_t top, int32_t width, int32_t height) {
  return ExpectedBmp(width, height, [=](int32_t x, int32_t y) { return PatternColor(left + x, top + y); });
}

std::vector<std::string> FileNames(int32_t count) {
  std::vector<std::string> names;
  for (int32_t n = 1; n <= count; ++n) names.push_back(std::to_string(n) + ".bmp");
  std::sort(names.begin(), names.end());
  return names;
}

// Changes the working directory for the lifetime of a test.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~ScopedWorkingDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

class FragmentExportTest : public testing::Test {
 protected:
  FragmentExportTest()
      : bin_(MakeBin(root_)), moz_(bin_ + "/Moz"), rig_(bin_ + "/mosaic") {}

  static std::string MakeBin(const TempFolder& root) {
    const std::string bin = root.Path() + "/bin";
    std::filesystem::create_directory(bin);
    return bin;
  }

  void CutPattern(int32_t width, int32_t height, const char* columns, const char* rows) {
    if (rig_.main.Picture().Graphic() == nullptr) rig_.Open(PatternBitmap(width, height));
    rig_.Accept(columns, rows);
    ASSERT_EQ(rig_.result.ShowErrors(), std::vector<std::string>{});
    ASSERT_EQ(rig_.result.Fragments().CutCount, rig_.state.FragmentCount);
  }

  // The cutting's temporary preview files are gone.
  void TearDown() override { EXPECT_EQ(tmp_.Folder().Entries(), std::vector<std::string>{}); }

  void Save() { SaveFragments(rig_.state, rig_.result.Fragments(), rig_.result, rig_.app); }

  std::string File(int32_t n) const { return moz_ + "/" + std::to_string(n) + ".bmp"; }

  // File n holds the tile at column (n - 1) mod columns, row (n - 1) div columns.
  void ExpectFiles(int32_t from, int32_t to, int32_t columns, int32_t tile_width, int32_t tile_height) {
    for (int32_t n = from; n <= to; ++n) {
      const int32_t k = n - 1;
      EXPECT_EQ(FileBytes(File(n)),
                PatternBmp(k % columns * tile_width, k / columns * tile_height, tile_width, tile_height))
          << File(n);
    }
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string bin_;
  std::string moz_;
  MosaicRig rig_;
};

TEST_F(FragmentExportTest, FiveByFiveWritesTwentyFiveFiles) {
  CutPattern(500, 400, "5", "5");
  Save();

  EXPECT_EQ(FolderEntries(moz_), FileNames(25));
  ExpectFiles(1, 25, 5, 100, 80);
  EXPECT_EQ(FileBytes(File(6)), PatternBmp(0, 80, 100, 80));  // first of the second row
  EXPECT_EQ(rig_.result.StatusText(), std::string(kSavedStatus) + bin_ + "/Moz/");
}

TEST_F(FragmentExportTest, OnePixelWideRowsArePadded) {
  CutPattern(5, 3, "5", "01");
  Save();

  EXPECT_EQ(FolderEntries(moz_), FileNames(5));
  ExpectFiles(1, 5, 5, 1, 3);
  const Bytes file = FileBytes(File(2));
  ASSERT_EQ(file.size(), 54u + 3 * 4);
  for (size_t row = 0; row < 3; ++row) EXPECT_EQ(file[54 + row * 4 + 3], 0) << "padding of row " << row;
}

TEST_F(FragmentExportTest, SecondPressWritesTheSameBytes) {
  CutPattern(500, 400, "5", "5");
  Save();
  std::vector<Bytes> first;
  for (int32_t n = 1; n <= 25; ++n) first.push_back(FileBytes(File(n)));
  const std::string status = rig_.result.StatusText();

  Save();
  for (int32_t n = 1; n <= 25; ++n) EXPECT_EQ(FileBytes(File(n)), first[n - 1]) << File(n);
  EXPECT_EQ(rig_.result.StatusText(), status);
  EXPECT_EQ(FolderEntries(moz_), FileNames(25));
}

TEST_F(FragmentExportTest, CoarserGridLeavesTheHigherNumbers) {
  CutPattern(500, 400, "5", "5");
  Save();
  CutPattern(500, 400, "2", "2");
  Save();

  EXPECT_EQ(FolderEntries(moz_), FileNames(25));
  ExpectFiles(1, 4, 2, 250, 200);
  ExpectFiles(5, 25, 5, 100, 80);
}

TEST_F(FragmentExportTest, FolderComesFromTheExecutableNotTheWorkingDirectory) {
  CutPattern(40, 20, "2", "2");
  const TempFolder elsewhere;
  {
    const ScopedWorkingDirectory cd(elsewhere.Path());
    Save();
  }
  EXPECT_EQ(OutputFolder(rig_.app), bin_ + "/Moz/");
  EXPECT_EQ(FolderEntries(moz_), FileNames(4));
  EXPECT_EQ(elsewhere.Entries(), std::vector<std::string>{});
}

// The mode of every file and folder the export makes is what the umask gives any new
// file of the user's (0666 and 0777 less the umask), on the parallel path into a fresh
// folder and over the files of an earlier split, with threads and with none to be had;
// many runs, since writing threads once raced for the umask. The umask is set while no
// thread runs (the cutting's file closer is finished first).
struct ModeCase {
  const char* name;
  mode_t umask;
  bool threads_refused;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ExportModes : public FragmentExportTest, public testing::WithParamInterface<ModeCase> {};

// The number of entries of `folder` whose permission bits are not `mode`, with the first
// such name.
std::string EntriesNotOfMode(const std::string& folder, mode_t mode, int* count) {
  std::string first;
  *count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || (info.st_mode & 07777) != mode) {
      if (first.empty()) first = entry.path().string();
      ++*count;
    }
  }
  return first;
}

TEST_P(ExportModes, EveryFileAndFolderHasTheModeOfTheUmask) {
  CutPattern(40, 20, "20", "20");
  FinishFileReleases();
  const mode_t previous = ::umask(GetParam().umask);
  std::optional<RefusedThreads> refused;
  if (GetParam().threads_refused) refused.emplace();
  const mode_t file_mode = 0666 & ~GetParam().umask, folder_mode = 0777 & ~GetParam().umask;
  for (int run = 0; run < 20 && !HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::filesystem::remove_all(moz_);
    Save();
    if (run % 4 == 3) Save();  // over the files of the split before
    struct stat info {};
    ASSERT_EQ(::stat(moz_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, folder_mode);
    int wrong = 0;
    const std::string first = EntriesNotOfMode(moz_, file_mode, &wrong);
    EXPECT_EQ(wrong, 0) << "first: " << first;
    EXPECT_EQ(FolderEntries(moz_).size(), 400u);
  }
  ExpectFiles(1, 400, 20, 2, 1);
  refused.reset();
  ::umask(previous);
}

INSTANTIATE_TEST_SUITE_P(Umasks, ExportModes,
                         testing::Values(ModeCase{"Umask022", 022, false}, ModeCase{"Umask077", 077, false},
                                         ModeCase{"Umask022NoThreads", 022, true},
                                         ModeCase{"Umask077NoThreads", 077, true},
                                         ModeCase{"Umask027", 027, false}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// With no thread to be had, the calling thread writes every file: the same files and
// bytes as with threads, and the same status text.
TEST_F(FragmentExportTest, WithoutThreadsWritesTheSameFiles) {
  CutPattern(500, 400, "5", "5");
  {
    const RefusedThreads refused;
    Save();
  }
  EXPECT_EQ(FolderEntries(moz_), FileNames(25));
  ExpectFiles(1, 25, 5, 100, 80);
  EXPECT_EQ(rig_.result.StatusText(), std::string(kSavedStatus) + bin_ + "/Moz/");
}

// Fragments the cutting has not filled are not the picture's: nothing is written.
class UnfilledFragments : public FragmentExportTest {
 protected:
  void ExpectRefused() {
    rig_.result.SetStatusText("before");
    try {
      Save();
      FAIL() << "no error";
    } catch (const EInvalidGraphic& error) {
      EXPECT_STREQ(error.what(), "Cannot save the fragments: the picture has not been cut");
    }
    EXPECT_FALSE(std::filesystem::exists(moz_));
    EXPECT_EQ(rig_.result.StatusText(), "before");
  }
};

TEST_F(UnfilledFragments, AfterAFailedConversion) {
  rig_.Open(std::make_unique<UnconvertibleGraphic>(40, 20));
  rig_.Accept("2", "2");
  ASSERT_EQ(rig_.result.Fragments().Fragments.size(), 4u);
  ExpectRefused();
}

TEST_F(UnfilledFragments, AfterAnInterruptedCutting) {
  rig_.Open(PatternBitmap(40, 20));
  rig_.app.SetEventHook([this] { rig_.app.SetTerminated(true); });
  rig_.Accept("2", "2");
  ASSERT_EQ(rig_.result.Fragments().CutCount, 2);
  ExpectRefused();
}

TEST_F(UnfilledFragments, WhenTheListDoesNotMatchTheGrid) {
  CutPattern(40, 20, "2", "2");
  rig_.state.FragmentCount = 8;  // a list of 4 for a count of 8
  ExpectRefused();
  rig_.state.FragmentCount = 4;
  rig_.result.Close();  // released
  ExpectRefused();
}

// The folder the export chooses, for each state of the folder beside the executable
// and of the home folder, decided by a user whom folder modes refuse (not root); paths
// are written relative to the test folder, "{}" standing for it.
struct FolderCase {
  const char* name;
  enum class Beside { Missing, MissingRefused, Writable, Refused, PlainFile } beside;
  enum class Home { WithPictures, WithPicturesMoz, Missing, None } home;
  const char* outcome;  // "path fresh|refused" or "error: message"
};

void PrintTo(const FolderCase& folder_case, std::ostream* out) { *out << folder_case.name; }

using Beside = FolderCase::Beside;
using Home = FolderCase::Home;

const FolderCase kFolderCases[] = {
    {"MozMadeBesideTheExecutable", Beside::Missing, Home::WithPictures, "bin/Moz/ fresh|"},
    {"MozBesideTheExecutable", Beside::Writable, Home::None, "bin/Moz/ kept|"},
    {"PicturesMozMade", Beside::MissingRefused, Home::WithPictures,
     "home/Pictures/Moz/ fresh|Cannot create folder {}/bin/Moz/: Permission denied"},
    {"PicturesMozKept", Beside::Refused, Home::WithPicturesMoz,
     "home/Pictures/Moz/ kept|Cannot write into folder {}/bin/Moz/: Permission denied"},
    {"NoHomeFolder", Beside::MissingRefused, Home::None,
     "error: Cannot create folder {}/bin/Moz/: Permission denied; "
     "Cannot find the pictures folder: there is no home folder"},
    {"UnwritableMozAndNoHomeFolder", Beside::Refused, Home::None,
     "error: Cannot write into folder {}/bin/Moz/: Permission denied; "
     "Cannot find the pictures folder: there is no home folder"},
    {"HomeFolderMissing", Beside::MissingRefused, Home::Missing,
     "error: Cannot create folder {}/bin/Moz/: Permission denied; "
     "Cannot create folder {}/home/Moz/: No such file or directory"},
    {"MozIsAPlainFile", Beside::PlainFile, Home::WithPictures,
     "error: Cannot create folder {}/bin/Moz/: File exists"},
};

// A user id with no account, whose home folder only $HOME can give.
std::optional<uid_t> UidWithoutAccount() {
  for (uid_t uid = 54321; uid < 54400; ++uid) {
    if (getpwuid(uid) == nullptr) return uid;
  }
  return std::nullopt;
}

std::string Relative(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, root);
  return text;
}

class OutputFolderChoice : public testing::TestWithParam<FolderCase> {};

TEST_P(OutputFolderChoice, NamesWhatBecameOfEachFolder) {
  namespace fs = std::filesystem;
  const FolderCase& folder_case = GetParam();
  const bool root_user = getuid() == 0;
  const std::optional<uid_t> stranger = UidWithoutAccount();
  if (folder_case.home == Home::None && (!root_user || !stranger)) {
    GTEST_SKIP() << "only root can run as a user with no account, hence no home folder";
  }
  const TempFolder root;
  const std::string bin = root.Path() + "/bin";
  const std::string home = root.Path() + "/home";
  fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(bin);
  fs::permissions(bin, fs::perms::all);
  if (folder_case.home == Home::WithPictures || folder_case.home == Home::WithPicturesMoz) {
    fs::create_directories(home + "/Pictures");
    fs::permissions(home, fs::perms::all);
    fs::permissions(home + "/Pictures", fs::perms::all);
  }
  if (folder_case.home == Home::WithPicturesMoz) {
    fs::create_directory(home + "/Pictures/Moz");
    fs::permissions(home + "/Pictures/Moz", fs::perms::all);
  }
  const fs::perms read_and_enter = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                   fs::perms::others_exec;
  switch (folder_case.beside) {
    case Beside::Missing:
      break;
    case Beside::MissingRefused:
      fs::permissions(bin, read_and_enter);
      break;
    case Beside::Writable:
      fs::create_directory(bin + "/Moz");
      fs::permissions(bin + "/Moz", fs::perms::all);
      break;
    case Beside::Refused:
      fs::create_directory(bin + "/Moz");
      fs::permissions(bin + "/Moz", read_and_enter);
      break;
    case Beside::PlainFile:
      WriteTextFile(bin + "/Moz", "not a folder");
      break;
  }
  const std::optional<std::string> home_variable =
      folder_case.home == Home::None ? std::nullopt : std::optional<std::string>(home);
  const ScopedEnvironment home_setting("HOME", home_variable);
  const ScopedEnvironment config_setting("XDG_CONFIG_HOME", std::nullopt);
  const FakeApplication app(bin + "/mosaic");

  const std::string outcome = RunUnprivileged(
      [&]() -> std::string {
        try {
          const PreparedFolder folder = PrepareOutputFolder(app);
          return folder.path + (folder.fresh ? " fresh|" : " kept|") + folder.refused;
        } catch (const EInOutError& error) {
          return std::string("error: ") + error.what();
        }
      },
      folder_case.home == Home::None ? *stranger : kNobody);

  const std::string expected = Relative(folder_case.outcome, root.Path());
  EXPECT_EQ(outcome, expected.starts_with("error: ") ? expected : root.Path() + "/" + expected);
}

INSTANTIATE_TEST_SUITE_P(Folders, OutputFolderChoice, testing::ValuesIn(kFolderCases),
                         [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
