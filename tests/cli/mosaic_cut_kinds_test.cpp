// mosaic-cut tells a picture's kind by its content: a JPEG picture named x.png and a
// BMP picture named x.jpg are cut as what they are, into the same files as under their
// own names; BMP and JPEG pictures keep the windows' BMP fragments by default; a file
// of no kind it reads, named so or given on standard input, gets one message naming the
// kinds it reads, and nothing is written; --background takes #rgb, #rrggbb and the CSS
// basic names, refuses anything else as a usage error, and leaves an opaque picture's
// fragments as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/formats/kinds.h"
#include "support/bmp_bytes.h"
#include "support/jpeg_writer.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

const std::vector<std::string> kCLocale = {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "LANG=C"};

class CutKinds : public testing::Test {
 protected:
  CutKinds() : work_(root_.Path() + "/work") {
    std::filesystem::create_directory(work_);
    Write("photo.jpg", EncodeJpeg(Recipe(64, 48, 3, 2, 2)));
    Write("picture.bmp", EncodeBmp24(*PatternBitmap(60, 40)->Image()));
  }

  ProgramOutcome Run(const std::vector<std::string>& arguments) {
    return RunProgram(MOSAIC_CUT, work_, arguments, kCLocale);
  }

  void Write(const std::string& name, const Bytes& bytes) {
    WriteTextFile(work_ + "/" + name, std::string(bytes.begin(), bytes.end()));
  }
  void Copy(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(work_ + "/" + from, work_ + "/" + to);
  }

  // The files of `folder` are those of `expected`, byte for byte, `count` of them.
  void ExpectSameFiles(const std::string& folder, const std::string& expected, std::size_t count) {
    const std::vector<std::string> names = FolderEntries(work_ + "/" + folder);
    ASSERT_EQ(names.size(), count) << folder;
    EXPECT_EQ(names, FolderEntries(work_ + "/" + expected));
    for (const std::string& name : names) {
      EXPECT_EQ(FileBytes(work_ + "/" + folder + "/" + name), FileBytes(work_ + "/" + expected + "/" + name)) << name;
    }
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
};

struct MisnamedCase {
  const char* name;
  const char* picture;  // the picture under its own name
  const char* misnamed;
};

void PrintTo(const MisnamedCase& c, std::ostream* out) { *out << c.name; }

class Misnamed : public CutKinds, public testing::WithParamInterface<MisnamedCase> {};

TEST_P(Misnamed, IsCutAsWhatItHolds) {
  Copy(GetParam().picture, GetParam().misnamed);
  const ProgramOutcome own = Run({"-o", "own", "4", "4", GetParam().picture});
  ASSERT_EQ(own.status, 0) << own.err;
  const ProgramOutcome misnamed = Run({"-o", "misnamed", "4", "4", GetParam().misnamed});
  ASSERT_EQ(misnamed.status, 0) << misnamed.err;
  EXPECT_EQ(misnamed.err, "");
  // The windows' BMP files by default, whatever the name says.
  ExpectSameFiles("misnamed", "own", 16);
  EXPECT_TRUE(std::filesystem::exists(work_ + "/misnamed/16.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Table, Misnamed,
                         testing::Values(MisnamedCase{"JpegNamedPng", "photo.jpg", "x.png"},
                                         MisnamedCase{"JpegWithoutExtension", "photo.jpg", "photo"},
                                         MisnamedCase{"BmpNamedJpeg", "picture.bmp", "x.jpg"},
                                         MisnamedCase{"BmpNamedTiff", "picture.bmp", "scan.tif"}),
                         [](const testing::TestParamInfo<MisnamedCase>& info) { return info.param.name; });

TEST_F(CutKinds, BmpAndJpegPicturesKeepBmpFragmentsByDefault) {
  for (const char* picture : {"photo.jpg", "picture.bmp"}) {
    const std::string name(picture);
    ASSERT_EQ(Run({"-o", "default-" + name, "2", "2", picture}).status, 0);
    ASSERT_EQ(Run({"-f", "bmp", "-o", "bmp-" + name, "2", "2", picture}).status, 0);
    ExpectSameFiles("default-" + name, "bmp-" + name, 4);
    EXPECT_TRUE(std::filesystem::exists(work_ + "/default-" + name + "/4.bmp"));
  }
}

// One message, naming the kinds read from the table; the other pictures of the batch
// are cut, and nothing is made for the file.
TEST_F(CutKinds, AFileOfNoKindReadIsRefusedNamingTheKinds) {
  WriteTextFile(work_ + "/notes.dat", "These are notes, not a picture.\n");
  // Empty and without a name of any kind (an empty ".png" is the PNG reader's to refuse).
  WriteTextFile(work_ + "/empty", "");
  // One picture at a time, so the two messages come in the pictures' order.
  const ProgramOutcome outcome = Run({"-j", "1", "-o", "out", "2", "2", "notes.dat", "photo.jpg", "empty"});
  EXPECT_EQ(outcome.status, 1);
  const std::string message = "Not a picture mosaic-cut reads (" + ReadKindNames() + ")";
  EXPECT_EQ(outcome.err, "mosaic-cut: notes.dat: " + message + "\nmosaic-cut: empty: " + message + "\n");
  EXPECT_EQ(FolderEntries(work_ + "/out"), (std::vector<std::string>{"photo"}));
  EXPECT_EQ(FolderEntries(work_ + "/out/photo").size(), 4u);
}

TEST_F(CutKinds, StandardInputIsToldByItsContent) {
  WriteTextFile(work_ + "/notes.dat", "These are notes, not a picture.\n");
  const ProgramOutcome refused =
      RunProgram("/bin/sh", work_, {"-c", "exec \"$0\" -o input 2 2 - < notes.dat", MOSAIC_CUT});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "mosaic-cut: -: Not a picture mosaic-cut reads (" + ReadKindNames() + ")\n");
  EXPECT_FALSE(std::filesystem::exists(work_ + "/input"));
  // A JPEG picture through a pipe, of no name at all.
  const ProgramOutcome cut = RunProgram("/bin/sh", work_, {"-c", "cat photo.jpg | \"$0\" -o piped 4 4 -", MOSAIC_CUT});
  ASSERT_EQ(cut.status, 0) << cut.err;
  ASSERT_EQ(Run({"-o", "file", "4", "4", "photo.jpg"}).status, 0);
  ExpectSameFiles("piped", "file", 16);
}

struct ColourCase {
  const char* name;
  const char* colour;
  bool valid;
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class Backgrounds : public CutKinds, public testing::WithParamInterface<ColourCase> {};

// A picture without transparency is cut as without the option, whatever the colour.
TEST_P(Backgrounds, AreTakenOrRefusedAsUsageErrors) {
  const ProgramOutcome outcome = Run({"--background", GetParam().colour, "-o", "out", "2", "2", "picture.bmp"});
  if (!GetParam().valid) {
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, std::string("mosaic-cut: invalid colour '") + GetParam().colour +
                               "' (#rgb, #rrggbb or a name such as white or black)\n"
                               "Try 'mosaic-cut --help' for more information.\n");
    EXPECT_FALSE(std::filesystem::exists(work_ + "/out"));
    return;
  }
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ASSERT_EQ(Run({"-o", "plain", "2", "2", "picture.bmp"}).status, 0);
  ExpectSameFiles("out", "plain", 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Backgrounds,
    testing::Values(ColourCase{"ShortHex", "#fff", true}, ColourCase{"LongHexCapitals", "#1E90C8", true},
                    ColourCase{"Name", "white", true}, ColourCase{"NameInCapitals", "Navy", true},
                    ColourCase{"Grey", "grey", true}, ColourCase{"TwoDigits", "#12", false},
                    ColourCase{"NotHex", "#ggg", false}, ColourCase{"NoHash", "ffffff", false},
                    ColourCase{"UnknownName", "cornflowerblue", false}, ColourCase{"Empty", "", false},
                    ColourCase{"SevenDigits", "#1234567", false}),
    [](const testing::TestParamInfo<ColourCase>& info) { return info.param.name; });

}  // namespace
