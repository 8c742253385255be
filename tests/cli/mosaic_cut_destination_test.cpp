// Where mosaic-cut's files go, the executable itself: pictures of hostile names in a
// batch get folders inside the output folder by the rule (a stem that is empty, "."
// or ".." gives way to the whole file name) and nothing outside it changes; the files
// of an earlier cut refuse a cut unless --overwrite, which replaces the earlier set
// and no other file; and a target that cannot be written (a folder under a fragment's
// name, a name too long, a file where a folder must be, a full or read-only file
// system) refuses the cut with the final path, the whole tree left byte for byte.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/bmp_bytes.h"
#include "support/jpeg_writer.h"
#include "support/program_run.h"
#include "support/scoped_tmpfs.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"
#include "support/tree_snapshot.h"
#include "support/unprivileged_run.h"

using namespace mosaic;

namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
}

class Destination : public testing::Test {
 protected:
  Destination() : work_(root_.Path() + "/work") {
    fs::create_directories(work_);
    WriteBytes(work_ + "/picture.bmp", EncodeBmp24(*PatternBitmap(120, 80)->Image()));
  }

  ProgramOutcome Cut(const std::vector<std::string>& arguments) { return RunProgram(MOSAIC_CUT, work_, arguments); }

  // The files a cut writes into a fresh folder, by their names.
  TreeSnapshot Reference(const std::vector<std::string>& arguments) {
    std::vector<std::string> line = {"-q", "-o", "../reference"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(Cut(line).status, 0);
    const TreeSnapshot files = SnapshotOf(root_.Path() + "/reference");
    fs::remove_all(root_.Path() + "/reference");
    return files;
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
  std::unique_ptr<ScopedTmpfs> disk_;  // before root_ goes
};

// --- pictures of hostile names in a batch --------------------------------------------

struct NameCase {
  const char* case_name;
  std::string file;      // the picture's path in the work folder
  std::string argument;  // as given on the command line
  std::string folder;    // its folder inside the output folder, by the rule
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.case_name; }

class HostileNames : public Destination, public testing::WithParamInterface<NameCase> {};

TEST_P(HostileNames, GetTheRulesFolderAndNothingOutsideChanges) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(Recipe(64, 48, 3, 2, 2));
  WriteBytes(work_ + "/a.jpg", jpeg);
  fs::create_directories(fs::path(work_ + "/" + GetParam().file).parent_path());
  WriteBytes(work_ + "/" + GetParam().file, jpeg);
  fs::create_directories(work_ + "/outer/out");
  fs::create_directories(work_ + "/dir");
  WriteTextFile(work_ + "/outer/1.bmp", "a file of the user's beside the output folder");
  WriteTextFile(work_ + "/outer/out/notes.txt", "notes");
  const TreeSnapshot fragments = Reference({"2", "2", "a.jpg"});
  TreeSnapshot expected = SnapshotOf(work_);

  const ProgramOutcome outcome = Cut({"-q", "-o", "outer/out", "--", "2", "2", "a.jpg", GetParam().argument});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  for (const std::string& folder : {std::string("a"), GetParam().folder}) {
    expected["outer/out/" + folder] = "folder";
    for (const auto& [name, what] : fragments) expected["outer/out/" + folder + "/" + name] = what;
  }
  EXPECT_EQ(TreeDifferences(expected, SnapshotOf(work_)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileNames,
    testing::Values(NameCase{"ThreeDots", "...jpg", "...jpg", "...jpg"},
                    NameCase{"TwoDots", "..jpg", "..jpg", "..jpg"},
                    NameCase{"OnlyAnExtension", ".jpg", ".jpg", ".jpg"},
                    NameCase{"ThreeDotsInAFolder", "dir/...jpg", "dir/...jpg", "...jpg"},
                    NameCase{"LeadingDash", "-x.jpg", "-x.jpg", "-x"},
                    NameCase{"Spaces", "two  words .jpg", "two  words .jpg", "two  words "},
                    NameCase{"Newline", "new\nline.jpg", "new\nline.jpg", "new\nline"},
                    NameCase{"Cyrillic", "снимок.jpg", "снимок.jpg", "снимок"},
                    NameCase{"NotUtf8", "\xff\xfe\x80.jpg", "\xff\xfe\x80.jpg", "\xff\xfe\x80"},
                    NameCase{"TwoExtensions", "a.b.jpg", "a.b.jpg", "a.b"},
                    NameCase{"DotsInThePath", "x.jpg", "dir/../x.jpg", "x"},
                    NameCase{"HiddenStem", ".hidden.jpg", ".hidden.jpg", ".hidden"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.case_name; });

struct RefusalCase {
  const char* case_name;
  std::vector<std::string> pictures;
  std::string err;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.case_name; }

class RefusedBatches : public Destination, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedBatches, WriteNothing) {
  WriteTextFile(work_ + "/..jpg", "any");
  WriteTextFile(work_ + "/..jpg.bmp", "any");
  fs::create_directories(work_ + "/dir");
  const TreeSnapshot before = SnapshotOf(work_);
  std::vector<std::string> arguments = {"-o", "out", "2", "2"};
  arguments.insert(arguments.end(), GetParam().pictures.begin(), GetParam().pictures.end());
  const ProgramOutcome outcome = Cut(arguments);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, GetParam().err + "\nTry 'mosaic-cut --help' for more information.\n");
  EXPECT_EQ(TreeDifferences(before, SnapshotOf(work_)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedBatches,
    testing::Values(RefusalCase{"TheFolderAbove",
                                {"picture.bmp", "dir/.."},
                                "mosaic-cut: 'dir/..' names no picture file"},
                    RefusalCase{"TheFolderItself", {"picture.bmp", "."}, "mosaic-cut: '.' names no picture file"},
                    RefusalCase{"AFolderPath", {"picture.bmp", "dir/"}, "mosaic-cut: 'dir/' names no picture file"},
                    RefusalCase{"TheRuleGivesOneFolderTwice",
                                {"..jpg", "..jpg.bmp"},
                                "mosaic-cut: '..jpg' and '..jpg.bmp' would share the folder 'out/..jpg/'"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.case_name; });

// --- the files of an earlier cut -------------------------------------------------------

struct EarlierCase {
  const char* case_name;
  std::vector<std::string> pattern;  // the --name option, or none
  const char* earlier_format;        // the earlier 4 x 4 cut's kind
  std::vector<std::string> matching;   // more files the pattern gives fragments
  std::vector<std::string> unrelated;  // files (or, ending in "/", folders) of other names
  int earlier;                         // the files the refusal counts
  const char* example;                 // the one it names
};

void PrintTo(const EarlierCase& c, std::ostream* out) { *out << c.case_name; }

class EarlierCuts : public Destination, public testing::WithParamInterface<EarlierCase> {};

TEST_P(EarlierCuts, RefuseTheCutOrGoWithOverwrite) {
  const EarlierCase& c = GetParam();
  std::vector<std::string> earlier = c.pattern;
  for (const std::string word : {"-q", "-f", c.earlier_format, "-o", "out", "4", "4", "picture.bmp"}) {
    earlier.push_back(word);
  }
  ASSERT_EQ(Cut(earlier).status, 0);
  for (const std::string& name : c.matching) WriteTextFile(work_ + "/out/" + name, "an earlier fragment");
  for (const std::string& name : c.unrelated) {
    if (name.ends_with('/')) {
      fs::create_directories(work_ + "/out/" + name);
      WriteTextFile(work_ + "/out/" + name + "inside", "kept");
    } else {
      WriteTextFile(work_ + "/out/" + name, "kept: " + name);
    }
  }
  std::vector<std::string> cut = c.pattern;
  for (const std::string word : {"-q", "-o", "out", "2", "2", "picture.bmp"}) cut.push_back(word);
  std::vector<std::string> reference_cut = c.pattern;
  for (const std::string word : {"2", "2", "picture.bmp"}) reference_cut.push_back(word);
  const TreeSnapshot fragments = Reference(reference_cut);
  const TreeSnapshot before = SnapshotOf(work_);

  const ProgramOutcome refused = Cut(cut);
  if (c.earlier > 0) {
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "mosaic-cut: picture.bmp: Folder out/ already holds files under fragment names, " +
                               std::to_string(c.earlier) + " in all (such as out/" + c.example +
                               "): use --overwrite to replace them with this cut\n");
    EXPECT_EQ(TreeDifferences(before, SnapshotOf(work_)), "");
  } else {
    EXPECT_EQ(refused.status, 0) << refused.err;
  }

  cut.push_back("--overwrite");
  const ProgramOutcome overwritten = Cut(cut);
  ASSERT_EQ(overwritten.status, 0) << overwritten.err;
  // The earlier cut's files and the pattern's others are gone, everything else stays.
  TreeSnapshot expected;
  const bool same_kind = std::string(c.earlier_format) == "bmp";
  for (const auto& [path, what] : before) {
    const bool earlier_fragment = path.starts_with("out/") && path.ends_with(".bmp") && same_kind &&
                                  what.starts_with("file ") && path.find('/', 4) == std::string::npos;
    const std::string name = path.starts_with("out/") ? path.substr(4) : "";
    const bool unrelated = std::find(c.unrelated.begin(), c.unrelated.end(), name) != c.unrelated.end();
    if (!earlier_fragment || unrelated) expected[path] = what;
  }
  for (const auto& [name, what] : fragments) expected["out/" + name] = what;
  EXPECT_EQ(TreeDifferences(expected, SnapshotOf(work_)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, EarlierCuts,
    testing::Values(EarlierCase{"Numbers",
                                {},
                                "bmp",
                                {"100.bmp"},
                                {"0.bmp", "07.bmp", "tile.bmp", "1.png", "notes.txt", "1.bmp.txt", "99.bmp/"},
                                17,
                                "1.bmp"},
                    EarlierCase{"PaddedNumbers",
                                {"--name=%3n"},
                                "bmp",
                                {"1000.bmp"},
                                {"1.bmp", "01.bmp", "0001.bmp", "000.bmp", "a001.bmp"},
                                17,
                                "001.bmp"},
                    EarlierCase{"RowsAndColumns",
                                {"--name", "tile_%r_%c"},
                                "bmp",
                                {"tile_7_12.bmp"},
                                {"tile_01_01.bmp", "tile_1_1.png", "tile_x_1.bmp", "tile_1_1_.bmp", "tile_0_1.bmp",
                                 "1.bmp"},
                                17,
                                "tile_1_1.bmp"},
                    EarlierCase{"TouchingFields",
                                {"--name=%n%2c"},
                                "bmp",
                                {"1201.bmp"},
                                {"1.bmp", "10.bmp", "0101.bmp"},
                                17,
                                "101.bmp"},
                    EarlierCase{"AnotherKind", {}, "png", {}, {"notes.txt"}, 0, ""}),
    [](const testing::TestParamInfo<EarlierCase>& info) { return info.param.case_name; });

// --- targets that cannot be written ------------------------------------------------------

struct TargetCase {
  const char* case_name;
  // Sets the folders up in the work folder; false when the setting needs what this
  // process may not do (mount a tmpfs).
  std::function<bool(Destination& test, const std::string& work)> arrange;
  std::vector<std::string> arguments;
  std::string err_start;  // of the message after "mosaic-cut: PICTURE: "
  std::string err_end;
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.case_name; }

class UnwritableTargets : public Destination, public testing::WithParamInterface<TargetCase> {
 public:
  // A tmpfs of `kilobytes` on work/disk, with an earlier 2 x 2 cut in disk/out.
  bool DiskWithAnEarlierCut(const std::string& work, int kilobytes) {
    disk_ = std::make_unique<ScopedTmpfs>(work + "/disk", kilobytes, 0);
    return disk_->Mounted() && Cut({"-q", "-o", "disk/out", "2", "2", "big.bmp"}).status == 0;
  }
  ScopedTmpfs& Disk() { return *disk_; }
};

TEST_P(UnwritableTargets, RefuseTheCutWithTheFinalPathAndChangeNothing) {
  WriteBytes(work_ + "/big.bmp", EncodeBmp24(*PatternBitmap(400, 400)->Image()));  // 4 x 120 KB fragments
  fs::create_directories(work_ + "/out");
  WriteTextFile(work_ + "/out/1.bmp", "an old 1.bmp");
  WriteTextFile(work_ + "/out/notes.txt", "notes");
  if (!GetParam().arrange(*this, work_)) GTEST_SKIP() << "this process may not mount a tmpfs (needs root)";
  const TreeSnapshot before = SnapshotOf(work_);
  const ProgramOutcome outcome = Cut(GetParam().arguments);
  EXPECT_EQ(outcome.status, 1);
  const std::string start = "mosaic-cut: " + GetParam().arguments.back() + ": " + GetParam().err_start;
  EXPECT_EQ(outcome.err.substr(0, start.size()), start);
  EXPECT_TRUE(outcome.err.ends_with(GetParam().err_end + "\n")) << outcome.err;
  EXPECT_EQ(outcome.err.find(".mosaic-cut-"), std::string::npos) << outcome.err;
  EXPECT_EQ(TreeDifferences(before, SnapshotOf(work_)), "");
}

const std::string kLongPattern = std::string(251, 'x') + "%n";

INSTANTIATE_TEST_SUITE_P(
    Table, UnwritableTargets,
    testing::Values(
        TargetCase{"ANameIsAFolder",
                   [](Destination&, const std::string& work) {
                     fs::create_directories(work + "/out/3.bmp");
                     WriteTextFile(work + "/out/3.bmp/inside", "kept");
                     return true;
                   },
                   {"--overwrite", "-o", "out", "2", "2", "picture.bmp"},
                   "Cannot create file out/3.bmp: Is a directory",
                   ""},
        TargetCase{"ANameTooLong",
                   [](Destination&, const std::string&) { return true; },
                   {"--name", kLongPattern, "-o", "out", "2", "2", "picture.bmp"},
                   "Cannot create file out/" + std::string(251, 'x') + "1.bmp: File name too long",
                   ""},
        TargetCase{"ANewFolderUnderAFile",
                   [](Destination&, const std::string& work) {
                     WriteTextFile(work + "/regfile", "a plain file");
                     return true;
                   },
                   {"-o", "regfile/sub", "2", "2", "picture.bmp"},
                   "Cannot create folder regfile/sub/: Not a directory",
                   ""},
        TargetCase{"TheFolderIsAFile",
                   [](Destination&, const std::string& work) {
                     WriteTextFile(work + "/regfile", "a plain file");
                     return true;
                   },
                   {"-o", "regfile", "2", "2", "picture.bmp"},
                   "Cannot create folder regfile/: Not a directory",
                   ""},
        TargetCase{"AFullDisk",
                   [](Destination& test, const std::string& work) {
                     return static_cast<UnwritableTargets&>(test).DiskWithAnEarlierCut(work, 640);
                   },
                   {"--overwrite", "-o", "disk/out", "2", "2", "big.bmp"},
                   "Cannot create file disk/out/",
                   ": No space left on device"},
        TargetCase{"AReadOnlyDisk",
                   [](Destination& test, const std::string& work) {
                     auto& self = static_cast<UnwritableTargets&>(test);
                     return self.DiskWithAnEarlierCut(work, 2048) && self.Disk().RemountReadOnly();
                   },
                   {"--overwrite", "-o", "disk/out", "2", "2", "big.bmp"},
                   "Cannot write into folder disk/out/: Read-only file system",
                   ""},
        TargetCase{"ANewFolderOnAReadOnlyDisk",
                   [](Destination& test, const std::string& work) {
                     auto& self = static_cast<UnwritableTargets&>(test);
                     return self.DiskWithAnEarlierCut(work, 2048) && self.Disk().RemountReadOnly();
                   },
                   {"-o", "disk/new", "2", "2", "big.bmp"},
                   "Cannot create folder disk/new/: Read-only file system",
                   ""}),
    [](const testing::TestParamInfo<TargetCase>& info) { return info.param.case_name; });

// --- a user without the rights of root ------------------------------------------------

struct UserCase {
  const char* case_name;
  // Sets the folders up in the work folder, as root.
  std::function<void(const std::string& work)> arrange;
  std::vector<std::string> arguments;
  std::string err;  // after "mosaic-cut: picture.bmp: "
};

void PrintTo(const UserCase& c, std::ostream* out) { *out << c.case_name; }

class AnotherUser : public Destination, public testing::WithParamInterface<UserCase> {};

TEST_P(AnotherUser, IsRefusedWithTheFinalPathAndChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the cut as another user in folders root owns";
  fs::permissions(root_.Path(), fs::perms::all);  // the output files of the run
  fs::permissions(work_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  GetParam().arrange(work_);
  const TreeSnapshot before = SnapshotOf(work_);
  const std::string outcome = RunUnprivileged([&] {
    const ProgramOutcome run = Cut(GetParam().arguments);
    return std::to_string(run.status) + " " + run.err;
  });
  EXPECT_EQ(outcome, "1 mosaic-cut: picture.bmp: " + GetParam().err + "\n");
  EXPECT_EQ(TreeDifferences(before, SnapshotOf(work_)), "");
}

constexpr fs::perms kEveryoneEnters = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec;

// `folder` under the work folder, holding root's `files`, with `permissions`.
void RootsFolder(const std::string& folder, const std::vector<std::string>& files, fs::perms permissions) {
  fs::create_directories(folder);
  for (const std::string& name : files) WriteTextFile(folder + "/" + name, "root's " + name);
  fs::permissions(folder, permissions);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnotherUser,
    testing::Values(
        UserCase{"NoRightToWriteIntoTheFolder",
                 [](const std::string& work) { RootsFolder(work + "/out", {"1.bmp"}, kEveryoneEnters); },
                 {"--overwrite", "-o", "out", "2", "2", "picture.bmp"},
                 "Cannot write into folder out/: Permission denied"},
        UserCase{"NoRightToMakeTheFolder",
                 [](const std::string& work) { RootsFolder(work + "/parent", {}, kEveryoneEnters); },
                 {"-o", "parent/out/deeper", "2", "2", "picture.bmp"},
                 "Cannot create folder parent/out/deeper/: Permission denied"},
        // In a folder with the sticky bit another user's file cannot be replaced.
        UserCase{"AnotherUsersFileUnderANameInAStickyFolder",
                 [](const std::string& work) {
                   RootsFolder(work + "/out", {"3.bmp"}, fs::perms::all | fs::perms::sticky_bit);
                 },
                 {"--overwrite", "-o", "out", "2", "2", "picture.bmp"},
                 "Cannot create file out/3.bmp: Operation not permitted"},
        // Found by the commit itself, after the new files went in: every step undone.
        UserCase{"AnotherUsersEarlierFragmentInAStickyFolder",
                 [](const std::string& work) {
                   RootsFolder(work + "/out", {"7.bmp"}, fs::perms::all | fs::perms::sticky_bit);
                 },
                 {"--overwrite", "-o", "out", "2", "2", "picture.bmp"},
                 "Cannot replace file out/7.bmp: Operation not permitted"}),
    [](const testing::TestParamInfo<UserCase>& info) { return info.param.case_name; });

}  // namespace
