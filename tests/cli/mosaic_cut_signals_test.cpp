// mosaic-cut ended mid-run, the executable itself under real signals: SIGINT, SIGTERM,
// SIGHUP and SIGPIPE stop a cut of 100 x 100 fragments while its fragments are being
// written (streamed BMP fragments and lossless JPEG ones, into a new output folder and
// into one holding earlier files) and end the process by the same signal, with no
// hidden file left and the earlier files as they were. A run killed by SIGKILL leaves
// its hidden folder, which the next cut into the same folder removes, leaving other
// hidden folders and a live run's folder alone. A cut waiting for a pipe that sends
// nothing ends by the stop signal too.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_bytes.h"
#include "support/jpeg_writer.h"
#include "support/program_run.h"
#include "support/program_spawn.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void WriteBytes(const std::string& path, const Bytes& bytes) { WriteTextFile(path, std::string(bytes.begin(), bytes.end())); }

// Every entry under `folder` by its path inside it, never following a link: a folder's
// path ends in "/" and maps to nothing, a file's maps to its bytes.
std::map<std::string, Bytes> TreeOf(const std::string& folder) {
  std::map<std::string, Bytes> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = fs::relative(entry.path(), folder).string();
    if (entry.is_directory() && !entry.is_symlink()) {
      tree[path + "/"];
    } else {
      const std::vector<unsigned char> bytes = FileBytes(entry.path().string());
      tree[path] = Bytes(bytes.begin(), bytes.end());
    }
  }
  return tree;
}

// The paths under `folder` whose own name begins with ".".
std::vector<std::string> HiddenEntries(const std::string& folder) {
  std::vector<std::string> hidden;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with('.')) hidden.push_back(fs::relative(entry.path(), folder));
  }
  std::sort(hidden.begin(), hidden.end());
  return hidden;
}

// True when the folder `path` holds anything but the owner mark a staging folder gets
// as soon as it is made.
bool HoldsMoreThanItsMark(const std::string& path) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
    if (entry.path().filename() != ".owner") return true;
  }
  return false;
}

// A hidden folder in `folder`, none of `known`, that holds files, by its path; "" when none.
std::string FilledHiddenFolder(const std::string& folder, const std::vector<std::string>& known) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename();
    if (!name.starts_with('.') || std::find(known.begin(), known.end(), name) != known.end()) continue;
    if (entry.is_directory(error) && HoldsMoreThanItsMark(entry.path())) return entry.path();
  }
  return "";
}

// Waits until a hidden folder in `parent` or in `parent`/out that is none of `known`
// holds files: the cut is writing its fragments. Its path; "" when the program ended
// first.
std::string WaitForFragmentsInHiding(SpawnedProgram& program, const std::string& parent,
                                     const std::vector<std::string>& known = {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (program.Running() && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& folder : {parent, parent + "/out"}) {
      if (std::string found = FilledHiddenFolder(folder, known); !found.empty()) return found;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return "";
}

// Waits until every thread of process `pid` is stopped (SIGSTOP): a write under way
// when the signal came has then landed. False after two minutes.
bool WaitUntilStopped(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    bool stopped = true;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
      const std::string stat = TextOf(task.path() / "stat");
      const std::size_t name_end = stat.rfind(')');
      // The state follows the command's name: T when stopped by a signal.
      stopped &= name_end != std::string::npos && stat.size() > name_end + 2 && stat[name_end + 2] == 'T';
    }
    if (stopped && !error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("ended by ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// The pictures, a cut that takes a while, and the folder the cuts write into.
class CutUnderSignals : public testing::Test {
 protected:
  CutUnderSignals()
      : pictures_(root_.Path() + "/pictures"), dest_(root_.Path() + "/dest"), out_(dest_ + "/out") {
    fs::create_directory(pictures_);
    fs::create_directory(dest_);
    WriteTextFile(dest_ + "/beside.txt", "the parent's own file");
  }

  // 100 x 100 fragments, whose files take most of the time: 20 x 20 pixels from a BMP
  // file; from a JPEG file, cut without loss, 16 x 16 (whole blocks of its 4:2:0
  // sampling).
  std::string BigPicture(const std::string& kind) {
    const std::string path = pictures_ + "/big." + kind;
    if (fs::exists(path)) return path;
    if (kind == "bmp") {
      WriteBytes(path, EncodeBmp24(*PatternBitmap(2000, 2000)->Image()));
    } else {
      JpegRecipe recipe;
      recipe.width = 1600;
      recipe.height = 1600;
      WriteBytes(path, EncodeJpeg(recipe));
    }
    return path;
  }

  std::string SmallPicture() {
    const std::string path = pictures_ + "/small.bmp";
    if (!fs::exists(path)) WriteBytes(path, EncodeBmp24(*PatternBitmap(500, 400)->Image()));
    return path;
  }

  std::vector<std::string> BigCutArguments(const std::string& kind, const std::string& folder) {
    // --overwrite: into a folder that holds an earlier fragment.
    return {"--overwrite", "-f", kind, "-o", folder, "100", "100", BigPicture(kind)};
  }

  std::unique_ptr<SpawnedProgram> Start(const std::vector<std::string>& arguments) {
    const std::string name = std::to_string(++runs_);
    return std::make_unique<SpawnedProgram>(MOSAIC_CUT, arguments, root_.Path() + "/out" + name + ".txt",
                                            ErrPath(runs_));
  }

  std::string ErrPath(int run) const { return root_.Path() + "/err" + std::to_string(run) + ".txt"; }

  // Runs a cut to its end; its wait status.
  int RunToEnd(const std::vector<std::string>& arguments) { return Start(arguments)->Wait(); }

  // The files `arguments` give (their output folder the last of `-o`), cut into a
  // folder of their own that no other run touches.
  std::map<std::string, Bytes> ReferenceCut(std::vector<std::string> arguments) {
    const std::string folder = root_.Path() + "/reference" + std::to_string(++references_);
    const auto output = std::find(arguments.begin(), arguments.end(), "-o");
    *(output + 1) = folder;
    const int status = RunToEnd(arguments);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status);
    return TreeOf(folder);
  }

  // Earlier files of the output folder: one under a fragment's name, one of the user's
  // own, one in a folder.
  void FillOutputFolder(const std::string& fragment_name) {
    fs::create_directories(out_ + "/kept");
    WriteTextFile(out_ + "/" + fragment_name, "an earlier fragment");
    WriteTextFile(out_ + "/notes.txt", "the user's own file");
    WriteTextFile(out_ + "/kept/deeper.txt", "in a folder of the user's");
  }

  TempFolder root_;
  std::string pictures_;
  std::string dest_;
  std::string out_;
  int runs_ = 0;
  int references_ = 0;
};

// --- stop signals -----------------------------------------------------------------------

struct SignalCase {
  int signal;
  std::string kind;  // of the fragments: "bmp" streamed, "jpeg" cut without loss
  bool existing;     // into a folder that holds earlier files
};

std::string CaseName(const SignalCase& c) {
  return std::string(sigabbrev_np(c.signal)) + "_" + c.kind + (c.existing ? "_IntoEarlierFiles" : "_IntoANewFolder");
}

void PrintTo(const SignalCase& c, std::ostream* out) { *out << CaseName(c); }

std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    for (const std::string kind : {"bmp", "jpeg"}) {
      for (const bool existing : {false, true}) cases.push_back({signal, kind, existing});
    }
  }
  return cases;
}

class StopSignal : public CutUnderSignals, public testing::WithParamInterface<SignalCase> {};

TEST_P(StopSignal, EndsTheCutByTheSignalAndLeavesTheFoldersAsTheyWere) {
  const SignalCase& c = GetParam();
  if (c.existing) FillOutputFolder(c.kind == "bmp" ? "1.bmp" : "1.jpg");
  const std::map<std::string, Bytes> before = TreeOf(dest_);
  const std::unique_ptr<SpawnedProgram> cut = Start(BigCutArguments(c.kind, out_));
  ASSERT_NE(WaitForFragmentsInHiding(*cut, dest_), "") << "the cut ended before its fragments were written";
  cut->Signal(c.signal);
  const int status = cut->Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << Describe(status) << "\n" << TextOf(ErrPath(1));
  EXPECT_EQ(WTERMSIG(status), c.signal) << Describe(status);
  EXPECT_EQ(HiddenEntries(dest_), std::vector<std::string>{});
  EXPECT_TRUE(TreeOf(dest_) == before) << "the output folder or its parent changed";
  EXPECT_EQ(TextOf(ErrPath(1)), "");
}

INSTANTIATE_TEST_SUITE_P(Table, StopSignal, testing::ValuesIn(SignalCases()),
                         [](const testing::TestParamInfo<SignalCase>& info) { return CaseName(info.param); });

// A message written into a pipe whose reader has gone (`mosaic-cut ... 2>&1 | head -0`)
// raises SIGPIPE in the program itself: the batch stops there, the picture after it is
// not begun, and the process ends by SIGPIPE.
TEST_F(CutUnderSignals, AMessageIntoAPipeWithoutReaderEndsTheBatchBySigpipe) {
  const std::string broken = pictures_ + "/broken.bmp";
  WriteTextFile(broken, "BM not really");
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  SpawnedProgram cut(MOSAIC_CUT, {"-j", "1", "-o", out_, "5", "5", broken, SmallPicture()},
                     root_.Path() + "/out.txt", "", ends[1]);
  ::close(ends[1]);
  const int status = cut.Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << Describe(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE) << Describe(status);
  EXPECT_EQ(FolderEntries(dest_), std::vector<std::string>{"beside.txt"});
}

// --- a pipe that keeps the cut waiting ---------------------------------------------------

// A named pipe that no writer opens, or whose writer sends nothing, keeps a reader
// waiting for ever, as it keeps cat: a stop signal ends the wait, and the process by
// that signal, before anything is written.
struct WaitCase {
  const char* name;
  bool writer;          // a writer holds the pipe open and sends nothing
  bool standard_input;  // the pipe is standard input ("-")
  const char* kind;     // of the fragments: "bmp" from decoded rows, "jpeg" from the whole file
  int signal;
};

std::string CaseName(const WaitCase& c) { return std::string(c.name) + "_" + sigabbrev_np(c.signal); }

void PrintTo(const WaitCase& c, std::ostream* out) { *out << CaseName(c); }

std::vector<WaitCase> WaitCases() {
  std::vector<WaitCase> cases;
  for (const int signal : {SIGINT, SIGTERM}) {
    cases.push_back({"NamedPipeWithoutWriter", false, false, "bmp", signal});
    cases.push_back({"NamedPipeWithASilentWriter", true, false, "bmp", signal});
    cases.push_back({"NamedPipeWithASilentWriterCutWithoutLoss", true, false, "jpeg", signal});
    cases.push_back({"StandardInputWithASilentWriter", true, true, "bmp", signal});
  }
  return cases;
}

// True once the process `pid` is mosaic-cut itself (a shell before it has exec'd) and
// catches `signal`: from then on the signal is the program's to handle. False after two
// minutes.
bool WaitUntilCatching(pid_t pid, int signal) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const fs::path program = fs::canonical(MOSAIC_CUT);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    if (fs::read_symlink(proc + "/exe", error) == program) {
      const std::string status = TextOf(proc + "/status");
      const std::size_t at = status.find("SigCgt:");
      if (at != std::string::npos && (std::stoull(status.substr(at + 7), nullptr, 16) >> (signal - 1) & 1) != 0) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class WaitingForAPipe : public CutUnderSignals, public testing::WithParamInterface<WaitCase> {};

TEST_P(WaitingForAPipe, EndsByTheSignal) {
  const WaitCase& c = GetParam();
  const std::string pipe = pictures_ + "/pipe.jpg";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opened for reading and writing, the pipe does not wait for a reader; the test
  // reads nothing from it.
  const int writer = c.writer ? ::open(pipe.c_str(), O_RDWR | O_CLOEXEC) : -1;
  ASSERT_TRUE(!c.writer || writer >= 0) << std::strerror(errno);
  const std::vector<std::string> cut = {"-f", c.kind, "-o", out_, "2", "2"};
  std::vector<std::string> arguments;
  std::string program = MOSAIC_CUT;
  if (c.standard_input) {
    // The shell opens the pipe as standard input and becomes the cut: $1 is the pipe,
    // the cut's words follow it.
    program = "/bin/sh";
    arguments = {"-c", "p=\"$1\"; shift; exec \"$0\" \"$@\" - < \"$p\"", MOSAIC_CUT, pipe};
    arguments.insert(arguments.end(), cut.begin(), cut.end());
  } else {
    arguments = cut;
    arguments.push_back(pipe);
  }
  SpawnedProgram waiting(program, arguments, root_.Path() + "/out.txt", ErrPath(1));
  ASSERT_TRUE(WaitUntilCatching(waiting.Pid(), c.signal));
  waiting.Signal(c.signal);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (waiting.Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (writer >= 0) ::close(writer);
  ASSERT_FALSE(waiting.Running()) << "still waiting for the pipe a minute after the signal";
  const int status = waiting.Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << Describe(status) << "\n" << TextOf(ErrPath(1));
  EXPECT_EQ(WTERMSIG(status), c.signal) << Describe(status);
  EXPECT_EQ(TextOf(ErrPath(1)), "");
  EXPECT_EQ(FolderEntries(dest_), std::vector<std::string>{"beside.txt"});
}

INSTANTIATE_TEST_SUITE_P(Table, WaitingForAPipe, testing::ValuesIn(WaitCases()),
                         [](const testing::TestParamInfo<WaitCase>& info) { return CaseName(info.param); });

// --- what a killed run leaves -----------------------------------------------------------

class KilledRun : public CutUnderSignals, public testing::WithParamInterface<bool> {};

// Hidden folders, each holding a file, that are not this tool's or not for this output
// folder: in the parent and, when it exists, in the output folder. Their paths in the
// parent.
std::vector<std::string> MakeForeignFolders(const std::string& dest, bool existing) {
  std::vector<std::string> folders = {".other", ".out.mosaic-cut-notours", ".mosaic-cut-1-2-0000000a",
                                      ".outer.mosaic-cut-1-2-3-0000000a", ".out.mosaic-cut-1-2-3-0000000a-0"};
  if (existing) {
    for (const std::string name : {".other", ".mosaic-cut-notours", ".mosaic-cut-1-2-3-0000000g"}) {
      folders.push_back("out/" + name);
    }
  }
  for (const std::string& folder : folders) {
    fs::create_directories(dest + "/" + folder);
    WriteTextFile(dest + "/" + folder + "/file", "not this tool's");
  }
  return folders;
}

// HiddenEntries of a folder that holds only `folders` of MakeForeignFolders.
std::vector<std::string> HiddenEntriesOf(std::vector<std::string> folders) {
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::vector<std::string> NamesOf(const std::vector<std::string>& paths) {
  std::vector<std::string> names;
  for (const std::string& path : paths) names.push_back(fs::path(path).filename());
  return names;
}

TEST_P(KilledRun, TheNextCutRemovesItsHiddenFolderAndNoOther) {
  const bool existing = GetParam();
  if (existing) FillOutputFolder("1.bmp");
  const std::vector<std::string> foreign = MakeForeignFolders(dest_, existing);
  {
    const std::unique_ptr<SpawnedProgram> cut = Start(BigCutArguments("bmp", out_));
    ASSERT_NE(WaitForFragmentsInHiding(*cut, dest_, NamesOf(foreign)), "");
    cut->Signal(SIGKILL);
    const int status = cut->Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << Describe(status);
  }
  ASSERT_GT(HiddenEntries(dest_).size(), HiddenEntriesOf(foreign).size()) << "the killed run left no hidden folder";

  const std::vector<std::string> second = {"--overwrite", "-o", out_, "5", "5", SmallPicture()};
  const int status = RunToEnd(second);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << TextOf(ErrPath(2));
  EXPECT_EQ(HiddenEntries(dest_), HiddenEntriesOf(foreign));

  const std::map<std::string, Bytes> expected = ReferenceCut(second);
  ASSERT_EQ(expected.size(), 25u);
  std::map<std::string, Bytes> files = TreeOf(out_);
  std::erase_if(files, [](const auto& entry) { return entry.first.starts_with('.'); });
  if (existing) {
    // The earlier fragment under the name 1.bmp is replaced; the user's files stay.
    EXPECT_EQ(TextOf(out_ + "/notes.txt"), "the user's own file");
    EXPECT_EQ(TextOf(out_ + "/kept/deeper.txt"), "in a folder of the user's");
    for (const std::string name : {"notes.txt", "kept/", "kept/deeper.txt"}) files.erase(name);
  }
  EXPECT_TRUE(files == expected) << "the second cut's files differ from those of a cut on its own";
}

INSTANTIATE_TEST_SUITE_P(Table, KilledRun, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? std::string("IntoEarlierFiles") : std::string("IntoANewFolder");
});

// --- two runs at once -------------------------------------------------------------------

class LiveRun : public CutUnderSignals, public testing::WithParamInterface<bool> {};

// A run held still (SIGSTOP) while its fragments are in hiding keeps its folder through
// a whole second cut into the same output folder, and then finishes with every file.
TEST_P(LiveRun, KeepsItsHiddenFolderWhileAnotherCutRuns) {
  const bool existing = GetParam();
  if (existing) FillOutputFolder("1.bmp");
  const std::vector<std::string> first_arguments = BigCutArguments("bmp", out_);
  const std::unique_ptr<SpawnedProgram> first = Start(first_arguments);
  const std::string hiding = WaitForFragmentsInHiding(*first, dest_);
  ASSERT_NE(hiding, "");
  first->Signal(SIGSTOP);
  ASSERT_TRUE(WaitUntilStopped(first->Pid()));
  const std::map<std::string, Bytes> held = TreeOf(hiding);

  const int second = RunToEnd({"--overwrite", "-o", out_, "5", "5", SmallPicture()});
  EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0) << Describe(second) << "\n" << TextOf(ErrPath(2));
  ASSERT_TRUE(fs::is_directory(hiding)) << "the live run's hidden folder was removed";
  EXPECT_TRUE(TreeOf(hiding) == held) << "the live run's hidden folder changed";

  first->Signal(SIGCONT);
  const int status = first->Wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << TextOf(ErrPath(1));
  EXPECT_EQ(HiddenEntries(dest_), std::vector<std::string>{});
  std::map<std::string, Bytes> files = TreeOf(out_);
  for (const std::string name : {"notes.txt", "kept/", "kept/deeper.txt"}) files.erase(name);
  EXPECT_TRUE(files == ReferenceCut(first_arguments)) << "the first run's files differ from those of a cut on its own";
}

INSTANTIATE_TEST_SUITE_P(Table, LiveRun, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? std::string("IntoEarlierFiles") : std::string("IntoANewFolder");
});

}  // namespace
