// Faults on disk while the fragments are exported and while the preview goes through
// its temporary file: a folder that cannot be made, a fragment name taken by a folder,
// no right to write, a file-size limit (SIGXFSZ ignored), a full file system (a small
// tmpfs, where mounting is allowed) and an unusable folder for temporary files. Each
// must raise one of the platform's errors naming the path and the reason, leave the
// status text as it was (never claiming a split), leave no temporary file behind, and
// leave every fragment file of an earlier split that it did not finish replacing
// byte for byte as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/cutting.h"
#include "core/fragment_export.h"
#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/graphics/bitmap.h"
#include "support/mosaic_rig.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

std::string Reason(int error) { return std::generic_category().message(error); }

void PutLittleEndian(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The 24-bit BMP file a fragment must be written as, built from the file format.
Bytes ExpectedBmp(const TGraphic& fragment) {
  const int32_t width = fragment.Width();
  const int32_t height = fragment.Height();
  const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
  Bytes out = {'B', 'M'};
  for (uint32_t field : {54 + row * height, 0u, 54u, 40u}) PutLittleEndian(out, field, 4);
  PutLittleEndian(out, static_cast<uint32_t>(width), 4);
  PutLittleEndian(out, static_cast<uint32_t>(height), 4);
  PutLittleEndian(out, 1, 2);
  PutLittleEndian(out, 24, 2);
  for (uint32_t field : {0u, row * height, 0u, 0u, 0u, 0u}) PutLittleEndian(out, field, 4);
  for (int32_t y = height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < width; ++x) {
      const TColor colour = PixelAt(fragment, x, y);
      out.insert(out.end(), {BlueOf(colour), GreenOf(colour), RedOf(colour)});
    }
    out.resize(out.size() + (row - static_cast<uint32_t>(width) * 3), 0);
  }
  return out;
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

// A tmpfs of `kilobytes` mounted on `folder` for the lifetime of the object, when this
// process may mount (root with the capability); Mounted() tells.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& folder, int kilobytes) : folder_(folder) {
    fs::create_directories(folder);
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~ScopedTmpfs() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Points TMPDIR at `value` for the lifetime of the object.
class ScopedTmpDirValue {
 public:
  explicit ScopedTmpDirValue(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~ScopedTmpDirValue() {
    if (previous_) {
      setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  ScopedTmpDirValue(const ScopedTmpDirValue&) = delete;
  ScopedTmpDirValue& operator=(const ScopedTmpDirValue&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Runs `action` in a child process without the rights of root (as "nobody" when this
// runs as root) and returns the message of the platform error it raised; "" when it
// raised none, "(other)" for any other exception.
std::string MessageWithoutPrivileges(const std::function<void()>& action) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "(no pipe)";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    std::string message;
    try {
      action();
    } catch (const Exception& error) {
      message = error.what();
    } catch (...) {
      message = "(other)";
    }
    const ssize_t written = write(pipe_ends[1], message.data(), message.size());
    _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 3);
  }
  close(pipe_ends[1]);
  std::string message;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) message.append(buffer, got);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "(child failed)";
}

// What a folder must hold after the fault: per file name, "new" (the fragment's file),
// "old" (the earlier split's file, unchanged), "folder", or "absent".
using Expected = std::map<std::string, std::string>;

struct ExportFault {
  const char* name;
  // Sets the fault up in `root`, the executable's folder being root + "/bin".
  std::function<void(const std::string& root)> arrange;
  const char* failing_path;  // relative to the executable's folder
  int error;                 // the errno whose text the message must carry
  Expected files;            // inside Moz, after the failed export
  bool unprivileged = false;
  int tmpfs_kilobytes = 0;  // the executable's folder on a tmpfs of this size; 0: none
};

// A 96 x 64 picture cut into 2 x 2 fragments of 48 x 32 pixels: files of 4662 bytes.
constexpr int kColumns = 2;
constexpr int kRows = 2;

void MakeMoz(const std::string& root, const std::vector<int>& old_numbers) {
  fs::create_directories(root + "/bin/Moz");
  for (int n : old_numbers) WriteBytes(root + "/bin/Moz/" + std::to_string(n) + ".bmp", OldFile(n));
}

const ExportFault kExportFaults[] = {
    {"MozIsAPlainFile",
     [](const std::string& root) {
       fs::create_directories(root + "/bin");
       WriteBytes(root + "/bin/Moz", OldFile(0));
     },
     "Moz/", EEXIST, {}},
    {"ExecutableFolderRemoved", [](const std::string&) {}, "Moz/", ENOENT, {}},
    {"NoRightToWriteBesideTheExecutable",
     [](const std::string& root) {
       fs::create_directories(root + "/bin");
       fs::permissions(root, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
       fs::permissions(root + "/bin", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
     },
     "Moz/", EACCES, {}, true},
    {"FragmentNameTakenByAFolder",
     [](const std::string& root) {
       MakeMoz(root, {1, 2, 4, 5});
       fs::create_directory(root + "/bin/Moz/3.bmp");
     },
     "Moz/3.bmp", EISDIR, {{"1.bmp", "new"}, {"2.bmp", "new"}, {"3.bmp", "folder"}, {"4.bmp", "old"}, {"5.bmp", "old"}}},
    {"FileSizeLimitBelowAFragment", [](const std::string& root) { MakeMoz(root, {1, 2, 3, 4, 6}); },
     "Moz/1.bmp", EFBIG, {{"1.bmp", "old"}, {"2.bmp", "old"}, {"3.bmp", "old"}, {"4.bmp", "old"}, {"6.bmp", "old"}}},
    // Six pages: the old 4.bmp takes one, 1.bmp and 2.bmp two each, 3.bmp does not fit.
    {"DiskFillsDuringTheExport", [](const std::string& root) { MakeMoz(root, {4}); }, "Moz/3.bmp", ENOSPC,
     {{"1.bmp", "new"}, {"2.bmp", "new"}, {"3.bmp", "absent"}, {"4.bmp", "old"}}, false, 24},
    // Five pages, no Moz yet: the files go into the new folder several at a time, and
    // whichever comes first, the result is that of an export in order.
    {"DiskFillsInANewFolder", [](const std::string&) {}, "Moz/3.bmp", ENOSPC,
     {{"1.bmp", "new"}, {"2.bmp", "new"}, {"3.bmp", "absent"}, {"4.bmp", "absent"}}, false, 20},
};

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

  std::optional<ScopedTmpfs> disk;  // unmounted before the test folder is removed
  if (fault.tmpfs_kilobytes != 0) {
    disk.emplace(root.Path() + "/bin", fault.tmpfs_kilobytes);
    if (!disk->Mounted()) GTEST_SKIP() << "this process may not mount a tmpfs: " << Reason(errno);
  }
  fault.arrange(root.Path());
  const std::string folder = root.Path() + "/bin/";
  const auto save = [&] { SaveFragments(rig.state, rig.result.Fragments(), rig.result, rig.app); };

  std::string message;
  if (fault.unprivileged) {
    message = MessageWithoutPrivileges(save);
  } else {
    std::optional<ScopedFileSizeLimit> limit;
    if (fault.error == EFBIG) limit.emplace(1000);
    try {
      save();
    } catch (const Exception& error) {
      message = error.what();
    }
  }
  std::printf("[ FAULT    ] %s: %s\n", fault.name, message.c_str());
  RecordProperty("message", message);
  EXPECT_NE(message.find(folder + fault.failing_path), std::string::npos) << message;
  EXPECT_NE(message.find(Reason(fault.error)), std::string::npos) << message;
  EXPECT_EQ(rig.result.StatusText(), kPreparedStatus) << "the status claims a split that failed";

  const std::string moz = folder + "Moz/";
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
      EXPECT_EQ(FileBytes(moz + name), ExpectedBmp(*rig.result.Fragments().Fragments[number - 1]));
    }
    found.erase(name);
  }
  EXPECT_TRUE(found.empty()) << "unexpected file " << (found.empty() ? "" : found.begin()->first);
  if (fault.error == EEXIST) {
    EXPECT_EQ(FileBytes(folder + "Moz"), OldFile(0)) << "the plain file Moz changed";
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
    const ScopedTmpDirValue pointed(tmpdir);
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
