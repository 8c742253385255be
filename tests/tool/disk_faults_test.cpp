// Faults on disk while the fragments are exported and while the preview goes through
// its temporary file: a folder that cannot be made, a fragment name taken by a folder,
// a file-size limit (SIGXFSZ ignored), a full file system (a small tmpfs, where
// mounting is allowed) and an unusable folder for temporary files. Each must raise one
// of the platform's errors naming the path and the reason, leave the status text as it
// was (never claiming a split), leave no temporary file behind, and leave every
// fragment file of an earlier split that it did not finish replacing byte for byte as
// it was. No right to write beside the executable (no write permission, a read-only
// file system) is no fault: the fragments go to "Moz" in the user's pictures folder
// and the status names it; only a pictures folder refused too, or one that fails while
// it is written, is an error, whose message says first why the folder beside the
// executable was not used.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/cutting.h"
#include "core/fragment_export.h"
#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/graphics/bitmap.h"
#include "support/expected_bmp.h"
#include "support/mosaic_rig.h"
#include "support/scoped_environment.h"
#include "support/scoped_tmpfs.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"
#include "support/unprivileged_run.h"

using namespace mosaic;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

std::string Reason(int error) { return std::generic_category().message(error); }

// The file a fragment must be written as.
Bytes FragmentBmp(const TGraphic& fragment) {
  return ExpectedBmp(*fragment.Image(), 0, 0, fragment.Width(), fragment.Height());
}

Bytes OldFile(int number) {
  const std::string text = "fragment " + std::to_string(number) + " of an earlier split";
  return Bytes(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
}

// Lowers the file-size limit of this process (the soft one, so it can be raised back)
// and ignores SIGXFSZ, so that a write past the limit fails with EFBIG instead of
// killing the process; both are restored when destroyed.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = previous_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    signal(SIGXFSZ, previous_handler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previous_handler_ = SIG_DFL;
};

// The error `action` raised, as its class and its message ("EInOutError: Cannot
// create folder ..."); "" when it raised none, "(other)" for any other exception.
std::string ErrorRaisedBy(const std::function<void()>& action) {
  try {
    action();
  } catch (const EFCreateError& error) {
    return std::string("EFCreateError: ") + error.what();
  } catch (const EInOutError& error) {
    return std::string("EInOutError: ") + error.what();
  } catch (const Exception& error) {
    return std::string("Exception: ") + error.what();
  } catch (...) {
    return "(other)";
  }
  return "";
}

// What a folder must hold after the fault: per file name, "new" (the fragment's file),
// "old" (the earlier split's file, unchanged), "folder", or "absent".
using Expected = std::map<std::string, std::string>;

struct ExportFault {
  const char* name;
  // Sets the fault up in `root`: the executable's folder is root + "/bin", the user's
  // home root + "/home", with a Pictures folder anyone may write.
  std::function<void(const std::string& root)> arrange;
  const char* failure;       // the error's class and the action that failed; nullptr: none
  const char* failing_path;  // relative to root; nullptr: the export succeeds
  int error;                 // the errno whose text ends the message
  const char* moz;           // relative to root: the folder `files` describes
  Expected files;            // in `moz`, after the export
  bool unprivileged = false;
  int tmpfs_kilobytes = 0;    // the executable's folder on a tmpfs of this size; 0: none
  unsigned long tmpfs_flags = 0;  // MS_RDONLY: a read-only one
  // When the pictures folder's Moz fails: what the message first says became of the
  // folder beside the executable ("Cannot create folder", "Cannot write into folder")
  // and the errno of that; nullptr: the message names one folder.
  const char* refused_beside = nullptr;
  int refused_error = 0;
  int pictures_tmpfs_kilobytes = 0;  // the pictures folder on a tmpfs of this size; 0: none
};

// A 96 x 64 picture cut into 2 x 2 fragments of 48 x 32 pixels: files of 4662 bytes.
constexpr int kColumns = 2;
constexpr int kRows = 2;
constexpr const char* kBesideTheExecutable = "bin/Moz/";
constexpr const char* kInThePictures = "home/Pictures/Moz/";
const Expected kFourNewFiles = {{"1.bmp", "new"}, {"2.bmp", "new"}, {"3.bmp", "new"}, {"4.bmp", "new"}};

void MakeMoz(const std::string& root, const std::vector<int>& old_numbers) {
  fs::create_directories(root + "/bin/Moz");
  for (int n : old_numbers) WriteBytes(root + "/bin/Moz/" + std::to_string(n) + ".bmp", OldFile(n));
}

constexpr fs::perms kReadAndEnter = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

// Anyone may enter the test folder, nobody but its owner write into the executable's
// folder (and its Moz folder, when there is one).
void DenyWritingBesideTheExecutable(const std::string& root) {
  fs::create_directories(root + "/bin");
  fs::permissions(root, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root + "/bin", kReadAndEnter);
  if (fs::exists(root + "/bin/Moz")) fs::permissions(root + "/bin/Moz", kReadAndEnter);
}

const ExportFault kExportFaults[] = {
    {"MozIsAPlainFile",
     [](const std::string& root) {
       fs::create_directories(root + "/bin");
       WriteBytes(root + "/bin/Moz", OldFile(0));
     },
     "EInOutError: Cannot create folder", "bin/Moz/", EEXIST, kBesideTheExecutable, {}},
    {"ExecutableFolderRemoved", [](const std::string&) {}, "EInOutError: Cannot create folder", "bin/Moz/", ENOENT, kBesideTheExecutable, {}},
    {"NoRightToWriteBesideTheExecutable", DenyWritingBesideTheExecutable, nullptr, nullptr, 0, kInThePictures,
     kFourNewFiles, true},
    {"NoRightToWriteIntoMozBesideTheExecutable",
     [](const std::string& root) {
       MakeMoz(root, {1, 5});
       DenyWritingBesideTheExecutable(root);
     },
     nullptr, nullptr, 0, kInThePictures, kFourNewFiles, true},
    {"ReadOnlyFileSystemBesideTheExecutable", [](const std::string&) {}, nullptr, nullptr, 0, kInThePictures,
     kFourNewFiles, false, 64, MS_RDONLY},
    {"PicturesFolderRefusedToo",
     [](const std::string& root) {
       DenyWritingBesideTheExecutable(root);
       fs::permissions(root + "/home/Pictures", kReadAndEnter);
     },
     "EInOutError: Cannot create folder", "home/Pictures/Moz/", EACCES, kInThePictures, {}, true, 0, 0,
     "Cannot create folder", EACCES},
    {"NoRightIntoMozAndPicturesFolderRefused",
     [](const std::string& root) {
       MakeMoz(root, {1, 5});
       DenyWritingBesideTheExecutable(root);
       fs::permissions(root + "/home/Pictures", kReadAndEnter);
     },
     "EInOutError: Cannot create folder", "home/Pictures/Moz/", EACCES, kInThePictures, {}, true, 0, 0,
     "Cannot write into folder", EACCES},
    // Beside the executable a read-only file system; the pictures folder fills after
    // two files, written into the new Moz there several at a time.
    {"PicturesFolderFillsUp", [](const std::string&) {}, "EFCreateError: Cannot create file",
     "home/Pictures/Moz/3.bmp", ENOSPC, kInThePictures,
     {{"1.bmp", "new"}, {"2.bmp", "new"}, {"3.bmp", "absent"}, {"4.bmp", "absent"}}, false, 64, MS_RDONLY,
     "Cannot create folder", EROFS, 20},
    {"FragmentNameTakenByAFolder",
     [](const std::string& root) {
       MakeMoz(root, {1, 2, 4, 5});
       fs::create_directory(root + "/bin/Moz/3.bmp");
     },
     "EFCreateError: Cannot create file", "bin/Moz/3.bmp", EISDIR, kBesideTheExecutable,
     {{"1.bmp", "new"}, {"2.bmp", "new"}, {"3.bmp", "folder"}, {"4.bmp", "old"}, {"5.bmp", "old"}}},
    {"FileSizeLimitBelowAFragment", [](const std::string& root) { MakeMoz(root, {1, 2, 3, 4, 6}); },
     "EFCreateError: Cannot create file", "bin/Moz/1.bmp", EFBIG, kBesideTheExecutable,
     {{"1.bmp", "old"}, {"2.bmp", "old"}, {"3.bmp", "old"}, {"4.bmp", "old"}, {"6.bmp", "old"}}},
    // Six pages: the old 4.bmp takes one, 1.bmp and 2.bmp two each, 3.bmp does not fit.
    {"DiskFillsDuringTheExport", [](const std::string& root) { MakeMoz(root, {4}); }, "EFCreateError: Cannot create file", "bin/Moz/3.bmp", ENOSPC,
     kBesideTheExecutable, {{"1.bmp", "new"}, {"2.bmp", "new"}, {"3.bmp", "absent"}, {"4.bmp", "old"}}, false,
     24},
    // Five pages, no Moz yet: the files go into the new folder several at a time, and
    // whichever comes first, the result is that of an export in order.
    {"DiskFillsInANewFolder", [](const std::string&) {}, "EFCreateError: Cannot create file", "bin/Moz/3.bmp",
     ENOSPC, kBesideTheExecutable, {{"1.bmp", "new"}, {"2.bmp", "new"}, {"3.bmp", "absent"}, {"4.bmp", "absent"}},
     false, 20},
};

// Every entry of `folder` by name, with its bytes; folders by name and "/", empty.
std::map<std::string, Bytes> FolderFiles(const std::string& folder) {
  std::map<std::string, Bytes> files;
  for (const std::string& name : FolderEntries(folder)) {
    const std::string path = folder + "/" + name;
    if (fs::is_directory(path)) {
      files[name + "/"] = {};
    } else {
      files[name] = FileBytes(path);
    }
  }
  return files;
}

class ExportFaultTest : public testing::TestWithParam<ExportFault> {};

TEST_P(ExportFaultTest, ReportsPathAndReasonAndKeepsEarlierFiles) {
  const ExportFault& fault = GetParam();
  const TempFolder root;
  const ScopedTmpDir tmp;
  MosaicRig rig(root.Path() + "/bin/mosaic");
  rig.Open(PatternBitmap(96, 64));
  rig.Accept(std::to_string(kColumns), std::to_string(kRows));
  ASSERT_EQ(rig.result.Fragments().CutCount, kColumns * kRows);
  ASSERT_EQ(rig.result.StatusText(), kPreparedStatus);

  const std::string home = root.Path() + "/home";
  fs::create_directories(home + "/Pictures");
  for (const std::string& folder : {home, home + "/Pictures"}) fs::permissions(folder, fs::perms::all);
  const ScopedEnvironment home_variable("HOME", home);
  const ScopedEnvironment config_variable("XDG_CONFIG_HOME", std::nullopt);

  // Unmounted before the test folder is removed.
  std::optional<ScopedTmpfs> disk;
  std::optional<ScopedTmpfs> pictures_disk;
  if (fault.tmpfs_kilobytes != 0) {
    disk.emplace(root.Path() + "/bin", fault.tmpfs_kilobytes, fault.tmpfs_flags);
    if (!disk->Mounted()) GTEST_SKIP() << "this process may not mount a tmpfs: " << Reason(errno);
  }
  if (fault.pictures_tmpfs_kilobytes != 0) {
    pictures_disk.emplace(home + "/Pictures", fault.pictures_tmpfs_kilobytes, 0);
    if (!pictures_disk->Mounted()) GTEST_SKIP() << "this process may not mount a tmpfs: " << Reason(errno);
  }
  fault.arrange(root.Path());
  const std::string beside = root.Path() + "/bin/Moz";
  const std::map<std::string, Bytes> beside_before = FolderFiles(beside);
  // The error's message (none: "") and the status text afterwards, apart by a zero.
  const auto attempt = [&] {
    const std::string message =
        ErrorRaisedBy([&] { SaveFragments(rig.state, rig.result.Fragments(), rig.result, rig.app); });
    return message + '\0' + rig.result.StatusText();
  };

  std::string outcome;
  if (fault.unprivileged) {
    outcome = RunUnprivileged(attempt);
  } else {
    std::optional<ScopedFileSizeLimit> limit;
    if (fault.error == EFBIG) limit.emplace(1000);
    outcome = attempt();
  }
  const std::size_t zero = outcome.find('\0');
  ASSERT_NE(zero, std::string::npos) << outcome;
  const std::string message = outcome.substr(0, zero);
  const std::string status = outcome.substr(zero + 1);
  std::printf("[ FAULT    ] %s: %s\n", fault.name, message.empty() ? status.c_str() : message.c_str());
  RecordProperty("message", message);
  const std::string moz = root.Path() + "/" + fault.moz;
  if (fault.failing_path != nullptr) {
    EXPECT_NE(message.find(root.Path() + "/" + fault.failing_path), std::string::npos) << message;
    EXPECT_NE(message.find(Reason(fault.error)), std::string::npos) << message;
    // "EInOutError: " [what became of bin/Moz/ "; "] "Cannot create folder ...: reason"
    const std::string failure = fault.failure;
    const std::size_t action = failure.find(": ") + 2;
    const std::string refusal = fault.refused_beside == nullptr
                                    ? ""
                                    : std::string(fault.refused_beside) + " " + root.Path() + "/" +
                                          kBesideTheExecutable + ": " + Reason(fault.refused_error) + "; ";
    EXPECT_EQ(message, failure.substr(0, action) + refusal + failure.substr(action) + " " + root.Path() + "/" +
                           fault.failing_path + ": " + Reason(fault.error));
    EXPECT_EQ(status, kPreparedStatus) << "the status claims a split that failed";
  } else {
    EXPECT_EQ(message, "");
    EXPECT_EQ(status, std::string(kSavedStatus) + moz);
  }

  std::map<std::string, std::string> found;
  for (const std::string& name : FolderEntries(moz)) {
    EXPECT_FALSE(name.starts_with('.')) << "temporary file left: " << name;
    found[name] = fs::is_directory(moz + name) ? "folder" : "present";
  }
  for (const auto& [name, state] : fault.files) {
    SCOPED_TRACE(name);
    const int number = std::stoi(name);
    if (state == "absent") {
      EXPECT_FALSE(fs::exists(moz + name));
    } else if (state == "folder") {
      EXPECT_TRUE(fs::is_directory(moz + name));
    } else if (state == "old") {
      EXPECT_EQ(FileBytes(moz + name), OldFile(number));
    } else {
      EXPECT_EQ(FileBytes(moz + name), FragmentBmp(*rig.result.Fragments().Fragments[number - 1]));
    }
    found.erase(name);
  }
  EXPECT_TRUE(found.empty()) << "unexpected file " << (found.empty() ? "" : found.begin()->first);
  if (std::string_view(fault.moz) != kBesideTheExecutable) {
    EXPECT_EQ(FolderFiles(beside), beside_before) << "the folder beside the executable changed";
  }
  if (fault.error == EEXIST) {
    EXPECT_EQ(FileBytes(root.Path() + "/bin/Moz"), OldFile(0)) << "the plain file Moz changed";
  }
}

std::string ExportFaultName(const testing::TestParamInfo<ExportFault>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(DiskFaults, ExportFaultTest, testing::ValuesIn(kExportFaults), ExportFaultName);

// The preview's temporary file: the folder for temporary files unusable, or the file
// too large to be written. The fragments are cut, the error names the folder and the
// reason, the preview keeps the picture it had, and no temporary file stays.
struct PreviewFault {
  const char* name;
  const char* tmpdir;  // relative to the test folder; "" keeps the test's own TMPDIR
  int error;
  rlim_t file_size_limit;  // 0: none
};

const PreviewFault kPreviewFaults[] = {
    {"TmpDirIsAPlainFile", "plain-file", ENOTDIR, 0},
    {"TmpDirMissing", "missing/folder", ENOENT, 0},
    {"PreviewFileTooLarge", "", EFBIG, 1000},
};

class PreviewFaultTest : public testing::TestWithParam<PreviewFault> {};

TEST_P(PreviewFaultTest, CutsTheFragmentsAndKeepsThePreview) {
  const PreviewFault& fault = GetParam();
  const TempFolder root;
  const ScopedTmpDir tmp;
  MosaicRig rig(root.Path() + "/mosaic");
  rig.Open(PatternBitmap(96, 64));
  rig.Accept("2", "2");
  const TGraphic* preview = rig.result.Preview().Graphic();
  ASSERT_NE(preview, nullptr);
  ASSERT_EQ(preview->Width(), 97);

  WriteTextFile(root.Path() + "/plain-file", "not a folder");
  const std::string tmpdir = *fault.tmpdir ? root.Path() + "/" + fault.tmpdir : tmp.Folder().Path();
  {
    const TmpDirAt pointed(tmpdir);
    std::optional<ScopedFileSizeLimit> limit;
    if (fault.file_size_limit != 0) limit.emplace(fault.file_size_limit);
    rig.Accept("4", "2");
  }
  ASSERT_EQ(rig.result.ShowErrors().size(), 1u);
  const std::string& message = rig.result.ShowErrors().front();
  std::printf("[ FAULT    ] %s: %s\n", fault.name, message.c_str());
  RecordProperty("message", message);
  EXPECT_NE(message.find(tmpdir), std::string::npos) << message;
  EXPECT_NE(message.find(Reason(fault.error)), std::string::npos) << message;
  EXPECT_EQ(rig.result.Fragments().CutCount, 8) << "the fragments are cut before the preview";
  EXPECT_EQ(rig.result.Preview().Graphic(), preview) << "the preview lost its picture";
  EXPECT_EQ(tmp.Folder().Entries(), std::vector<std::string>{}) << "a temporary file was left";
  EXPECT_EQ(rig.result.StatusText(), kPreparedStatus);
}

std::string PreviewFaultName(const testing::TestParamInfo<PreviewFault>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(DiskFaults, PreviewFaultTest, testing::ValuesIn(kPreviewFaults), PreviewFaultName);

}  // namespace
