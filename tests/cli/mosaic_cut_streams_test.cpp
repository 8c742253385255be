// mosaic-cut on what is not a plain picture file: a device behind a picture's name, a
// socket, a large file of zeros named .jpg, all refused at once with a clear message
// and no folder; and a JPEG picture through a named pipe and through standard input
// ("-"), cut byte for byte as from the file (also without loss), while a BMP picture, stored bottom-up, is
// refused from a pipe.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/jpeg_writer.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the text from the iterator range, not from a C string, so a zero byte inside the picture
// neither ends it nor gets lost.
void WriteBytes(const std::string& path, const Bytes& bytes) { WriteTextFile(path, std::string(bytes.begin(), bytes.end())); }

// A socket bound at `path`, closed (its file stays) when destroyed.
class BoundSocket {
 public:
  // A failure of either call ends in Bound() being false: when socket() gives -1, bind() on it
  // fails too. The address starts as zeros and at most sizeof sun_path - 1 characters are copied,
  // so the path in it stays terminated.
  explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() { ::close(fd_); }
  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

// `file` serves twice, as the PICTURE argument and inside the expected message, so it must be a
// name that the program prints without quotes.
struct SpecialCase {
  const char* name;
  const char* file;
  const char* message;  // after "mosaic-cut: FILE: "
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const SpecialCase& c, std::ostream* out) { *out << c.name; }

class SpecialFiles : public testing::TestWithParam<SpecialCase> {
 protected:
  SpecialFiles() : work_(root_.Path() + "/work") {
    std::filesystem::create_directory(work_);
    // Reading /dev/zero never reaches an end, so a program that loaded the picture whole before
    // looking at it would not come back. Both extensions are linked because the name alone must
    // not decide that the file is opened as a picture.
    std::filesystem::create_symlink("/dev/zero", work_ + "/zero.jpg");
    std::filesystem::create_symlink("/dev/zero", work_ + "/zero.bmp");
    // 50 << 20 is 52,428,800 bytes. This one is a regular file, so it gets past the check that
    // stops the devices and is refused for its first two bytes.
    WriteTextFile(work_ + "/zeros.jpg", std::string(std::size_t{50} << 20, '\0'));
  }
  // Must stay declared before work_, whose initializer calls root_.Path(): members are initialized
  // in the order of declaration.
  TempFolder root_;
  std::string work_;
};

TEST_P(SpecialFiles, AreRefusedWithAClearMessage) {
  // Made for each case, though one case alone names it. The check that it is bound comes first,
  // since otherwise that case would meet a missing file instead of a socket.
  const BoundSocket socket(work_ + "/socket.jpg");
  ASSERT_TRUE(socket.Bound());
  const ProgramOutcome outcome = RunProgram(MOSAIC_CUT, work_, {"-o", "out", "2", "2", GetParam().file});
  EXPECT_EQ(outcome.status, 1);
  // Compared whole, so a second message or a usage hint after the refusal would fail the case too.
  EXPECT_EQ(outcome.err, std::string("mosaic-cut: ") + GetParam().file + ": " + GetParam().message + "\n");
  EXPECT_FALSE(std::filesystem::exists(work_ + "/out"));
}

// The lambda makes the case's name the last part of the test's name, so names must be unique and
// hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SpecialFiles,
    testing::Values(SpecialCase{"DeviceNamedJpeg", "zero.jpg", "Cannot read file: not a regular file"},
                    SpecialCase{"DeviceNamedBmp", "zero.bmp", "Cannot read file: not a regular file"},
                    SpecialCase{"Socket", "socket.jpg", "Cannot read file: not a regular file"},
                    SpecialCase{"ZerosNamedJpeg", "zeros.jpg",
                                "Cannot decode JPEG: Not a JPEG file: starts with 0x00 0x00"}),
    [](const testing::TestParamInfo<SpecialCase>& info) { return info.param.name; });

struct StreamCase {
  const char* name;
  int restart_rows;
  bool progressive;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class Streams : public testing::TestWithParam<StreamCase> {
 protected:
  // GetParam() can be used here because GoogleTest sets the parameter before it constructs the
  // fixture. The picture of 320 × 480 pixels cut 4 × 6 gives 24 fragments of 80 × 80.
  Streams() : work_(root_.Path() + "/work") {
    std::filesystem::create_directory(work_);
    JpegRecipe recipe = Recipe(320, 480, 3, 2, 2, GetParam().restart_rows);
    recipe.progressive = GetParam().progressive;
    WriteBytes(work_ + "/picture.jpg", EncodeJpeg(recipe));
  }

  // Cuts picture.jpg by its name into "file" and compares that set with `folder`, cut earlier by
  // the test. The BMP tests give no -f while this run says "-f bmp", so they hold the default
  // format as well. A format other than "bmp" is looked for as .jpg. A failed ASSERT leaves this
  // helper but not the calling test, so call it last.
  void ExpectSameFiles(const std::string& folder, const std::string& format = "bmp") {
    const ProgramOutcome file = RunProgram(MOSAIC_CUT, work_, {"-f", format, "-o", "file", "4", "6", "picture.jpg"});
    ASSERT_EQ(file.status, 0) << file.err;
    // The count comes first so that a file too many is noticed; the loop looks at the names 1 to
    // 24 and would pass over it.
    ASSERT_EQ(FolderEntries(work_ + "/" + folder).size(), 24u);
    for (int n = 1; n <= 24; ++n) {
      const std::string name = "/" + std::to_string(n) + (format == "bmp" ? ".bmp" : ".jpg");
      ASSERT_EQ(FileBytes(work_ + "/" + folder + name), FileBytes(work_ + "/file" + name)) << name;
    }
  }

  TempFolder root_;
  std::string work_;
};

TEST_P(Streams, StandardInputCutsAsTheFile) {
  // The word after the script becomes the shell's $0, so the program's path needs no quoting
  // inside the script. The status of a pipeline is that of its last command, here mosaic-cut and
  // not cat.
  const ProgramOutcome outcome =
      RunProgram("/bin/sh", work_, {"-c", "cat picture.jpg | \"$0\" -o input 4 6 -", MOSAIC_CUT});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ExpectSameFiles("input");
}

// Fragments cut without loss, from the whole file read from the pipe.
TEST_P(Streams, StandardInputCutsWithoutLossAsTheFile) {
  const ProgramOutcome outcome =
      RunProgram("/bin/sh", work_, {"-c", "cat picture.jpg | \"$0\" -f jpeg -o input 4 6 -", MOSAIC_CUT});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ExpectSameFiles("input", "jpeg");
}

TEST_P(Streams, ANamedPipeCutsAsTheFile) {
  // Opening a named pipe for writing waits for a reader, so cat has to run in the background or
  // the script would never reach mosaic-cut. With exec the program takes the shell's place and its
  // status is the one returned.
  ASSERT_EQ(::mkfifo((work_ + "/pipe.jpg").c_str(), 0600), 0);
  const ProgramOutcome outcome =
      RunProgram("/bin/sh", work_, {"-c", "cat picture.jpg > pipe.jpg & exec \"$0\" -o pipe 4 6 pipe.jpg", MOSAIC_CUT});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ExpectSameFiles("pipe");
}

// The three cases differ in how the data is laid out in the JPEG, while the size and the grid stay
// the same.
INSTANTIATE_TEST_SUITE_P(Table, Streams,
                         testing::Values(StreamCase{"OneScan", 0, false}, StreamCase{"RestartMarkers", 1, false},
                                         StreamCase{"Progressive", 0, true}),
                         [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST(StreamsOfBmp, AreRefusedFromStandardInput) {
  TempFolder root;
  // The signature is followed by 198 zeros, no usable header. The expected message speaks of the
  // pipe and not of the header, so the refusal must come before the header is judged.
  Bytes bmp = {'B', 'M'};
  bmp.resize(200, 0);
  WriteBytes(root.Path() + "/picture.bmp", bmp);
  const ProgramOutcome outcome =
      RunProgram("/bin/sh", root.Path(), {"-c", "cat picture.bmp | \"$0\" -o out 2 2 -", MOSAIC_CUT});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "mosaic-cut: -: Cannot read file: a BMP picture is read from its end, which a pipe cannot give first\n");
  EXPECT_FALSE(std::filesystem::exists(root.Path() + "/out"));
}

}  // namespace
