// mosaic-cut, the executable itself: its options, exit statuses and messages as a
// table; the files it writes, byte for byte those of the windows' export; a batch that
// goes on after a bad picture; and a damaged picture that leaves no file under a name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/fragment_export.h"
#include "support/bmp_bytes.h"
#include "support/jpeg_writer.h"
#include "support/mosaic_rig.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

using Outcome = ProgramOutcome;

Outcome RunCut(const std::string& folder, const std::vector<std::string>& arguments) {
  return RunProgram(MOSAIC_CUT, folder, arguments);
}

void WriteBytes(const std::string& path, const Bytes& bytes) { WriteTextFile(path, std::string(bytes.begin(), bytes.end())); }

Bytes PatternBmpFile(int32_t width, int32_t height) { return EncodeBmp24(*PatternBitmap(width, height)->Image()); }

Bytes PatternJpegFile(int width, int height, int restart_rows) {
  JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.restart_rows = restart_rows;
  return EncodeJpeg(recipe);
}

class MosaicCut : public testing::Test {
 protected:
  MosaicCut() : work_(root_.Path() + "/work") {
    std::filesystem::create_directory(work_);
    WriteBytes(work_ + "/picture.bmp", PatternBmpFile(500, 400));
  }

  // The files "Разделить" writes for `picture` and the grid, in a folder of their own.
  std::string WindowsExport(const std::string& picture, const std::string& columns, const std::string& rows) {
    const std::string bin = root_.Path() + "/bin" + std::to_string(++exports_);
    std::filesystem::create_directory(bin);
    MosaicRig rig(bin + "/mosaic");
    rig.OpenFile(picture);
    rig.Accept(columns, rows);
    EXPECT_EQ(rig.result.ShowErrors(), std::vector<std::string>{});
    return SaveFragments(rig.state, rig.result.Fragments(), rig.result, rig.app);
  }

  // `folder` holds exactly 1.bmp ... count.bmp, each the file of `expected`.
  void ExpectSameFiles(const std::string& folder, const std::string& expected, int32_t count) {
    ASSERT_EQ(FolderEntries(folder).size(), static_cast<std::size_t>(count)) << folder;
    ExpectSameFilesAmongOthers(folder, expected, count);
  }

  void ExpectSameFilesAmongOthers(const std::string& folder, const std::string& expected, int32_t count) {
    for (int32_t n = 1; n <= count; ++n) {
      const std::string name = std::to_string(n) + ".bmp";
      ASSERT_EQ(FileBytes(folder + "/" + name), FileBytes(expected + name)) << folder << "/" << name;
    }
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
  int exports_ = 0;
};

// --- the table of command lines -------------------------------------------------------

struct LineCase {
  std::string name;
  std::vector<std::string> arguments;
  int status;
  std::string out;  // exactly, or its beginning when it ends in "..."
  std::string err;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

const std::string kHint = "Try 'mosaic-cut --help' for more information.\n";
const std::string kNotDivisible =
    "Рисунок не делится на заданное число фрагментов. Измените параметры сетки !";

class CommandLines : public MosaicCut, public testing::WithParamInterface<LineCase> {};

TEST_P(CommandLines, GiveTheStatusAndTheMessages) {
  const Outcome outcome = RunCut(work_, GetParam().arguments);
  EXPECT_EQ(outcome.status, GetParam().status);
  const std::string& out = GetParam().out;
  if (out.ends_with("...")) {
    EXPECT_EQ(outcome.out.substr(0, out.size() - 3), out.substr(0, out.size() - 3));
  } else {
    EXPECT_EQ(outcome.out, out);
  }
  EXPECT_EQ(outcome.err, GetParam().err);
  // Nothing but the picture is left behind by a refusal: no folder, no hidden file.
  if (GetParam().status != 0) {
    EXPECT_EQ(FolderEntries(work_), std::vector<std::string>{"picture.bmp"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    testing::Values(
        LineCase{"Help", {"--help"}, 0, "Usage: mosaic-cut [OPTION]... COLUMNS ROWS PICTURE...\n...", ""},
        LineCase{"ShortHelp", {"-h", "5"}, 0, "Usage: mosaic-cut...", ""},
        LineCase{"Version", {"--version"}, 0, "mosaic-cut (mosaic) 1.0\n", ""},
        LineCase{"Nothing", {}, 2, "", "mosaic-cut: missing COLUMNS and ROWS (or --tile WxH)\n" + kHint},
        LineCase{"NoPicture", {"5", "5"}, 2, "", "mosaic-cut: missing PICTURE\n" + kHint},
        LineCase{"UnknownOption", {"--colour", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: unknown option '--colour'\n" + kHint},
        LineCase{"UnknownShortOption", {"-x", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: unknown option '-x'\n" + kHint},
        LineCase{"MissingValue", {"5", "5", "picture.bmp", "-o"}, 2, "",
                 "mosaic-cut: option '-o' needs a value\n" + kHint},
        LineCase{"SwitchWithValue", {"--quiet=yes", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: option '--quiet' takes no value\n" + kHint},
        LineCase{"NoJobs", {"-j", "0", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: invalid number of pictures at a time '0' (a whole number from 1)\n" + kHint},
        LineCase{"BadTile", {"--tile", "100x", "picture.bmp"}, 2, "",
                 "mosaic-cut: invalid tile size '100x' (WIDTHxHEIGHT in pixels, such as 200x100)\n" + kHint},
        LineCase{"BadPattern", {"--name=tile", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: Invalid name pattern 'tile': it needs %n, or both %r and %c, so that every "
                 "fragment has a name of its own\n" + kHint},
        LineCase{"OneColumnIsNoGrid", {"1", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: А где же сетка ? Ну ты даешь !\n" + kHint},
        LineCase{"EmptyRowsIsNoGrid", {"5", "", "picture.bmp"}, 2, "",
                 "mosaic-cut: А где же сетка ? Ну ты даешь !\n" + kHint},
        LineCase{"NotANumber", {"5", "5x", "picture.bmp"}, 2, "",
                 "mosaic-cut: '5x' is not a valid integer value\n" + kHint},
        LineCase{"NotDivisible", {"7", "5", "picture.bmp"}, 1, "", "mosaic-cut: picture.bmp: " + kNotDivisible + "\n"},
        LineCase{"NegativeGrid", {"--", "-5", "5", "picture.bmp"}, 1, "",
                 "mosaic-cut: picture.bmp: " + kNotDivisible + "\n"},
        LineCase{"ZeroGrid", {"00", "5", "picture.bmp"}, 1, "",
                 "mosaic-cut: picture.bmp: Floating point division by zero\n"},
        LineCase{"TileNotDividing", {"--tile", "7x8", "picture.bmp"}, 1, "",
                 "mosaic-cut: picture.bmp: " + kNotDivisible + "\n"},
        LineCase{"TileOfTheWholeWidth", {"--tile", "500x80", "picture.bmp"}, 1, "",
                 "mosaic-cut: picture.bmp: А где же сетка ? Ну ты даешь !\n"},
        LineCase{"MissingFile", {"5", "5", "gone.jpg"}, 1, "",
                 "mosaic-cut: gone.jpg: Cannot read file gone.jpg: No such file or directory\n"},
        LineCase{"UnknownKind", {"5", "5", "picture.png"}, 1, "",
                 "mosaic-cut: picture.png: Unknown picture file extension (.png)\n"},
        LineCase{"SharedFolder", {"5", "5", "picture.bmp", "../picture.jpg"}, 2, "",
                 "mosaic-cut: 'picture.bmp' and '../picture.jpg' would share the folder Moz/picture/\n" + kHint}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// --- the files ------------------------------------------------------------------------

TEST_F(MosaicCut, WritesTheWindowsFilesIntoMozInTheCurrentFolder) {
  const Outcome outcome = RunCut(work_, {"5", "5", "picture.bmp"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out + outcome.err, "");
  ExpectSameFiles(work_ + "/Moz", WindowsExport(work_ + "/picture.bmp", "5", "5"), 25);
  EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"Moz", "picture.bmp"}));
}

TEST_F(MosaicCut, JpegWithAndWithoutMarkersAsTheWindowsCutThem) {
  WriteBytes(work_ + "/plain.jpg", PatternJpegFile(320, 480, 0));
  WriteBytes(work_ + "/marked.jpg", PatternJpegFile(320, 480, 1));
  for (const std::string name : {"plain", "marked"}) {
    const Outcome outcome = RunCut(work_, {"-o", name, "4", "6", name + ".jpg"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    ExpectSameFiles(work_ + "/" + name, WindowsExport(work_ + "/" + name + ".jpg", "4", "6"), 24);
  }
}

// Files of an earlier cut refuse a cut (mosaic_cut_destination_test has the cases);
// with --overwrite the new set replaces them, and files under other names stay.
TEST_F(MosaicCut, OverwriteReplacesEarlierFilesAndKeepsTheOthers) {
  std::filesystem::create_directory(work_ + "/out");
  WriteTextFile(work_ + "/out/1.bmp", "old");
  WriteTextFile(work_ + "/out/99.bmp", "an earlier, larger cut's");
  WriteTextFile(work_ + "/out/notes.txt", "other");
  EXPECT_EQ(RunCut(work_, {"-o", "out", "--tile=250x200", "picture.bmp"}).status, 1);
  ASSERT_EQ(RunCut(work_, {"--overwrite", "-o", "out", "--tile=250x200", "picture.bmp"}).status, 0);
  EXPECT_EQ(FolderEntries(work_ + "/out"),
            (std::vector<std::string>{"1.bmp", "2.bmp", "3.bmp", "4.bmp", "notes.txt"}));
  ExpectSameFilesAmongOthers(work_ + "/out", WindowsExport(work_ + "/picture.bmp", "2", "2"), 4);
  EXPECT_EQ(TextOf(work_ + "/out/notes.txt"), "other");
}

TEST_F(MosaicCut, AnIconIsRefusedAsTheWindowsRefuseIt) {
  WriteTextFile(work_ + "/face.ico", "any bytes: an icon is never decoded to be cut");
  const Outcome outcome = RunCut(work_, {"5", "5", "face.ico"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "mosaic-cut: face.ico: Cannot assign an icon to a bitmap\n");
}

TEST_F(MosaicCut, NamesFromThePattern) {
  ASSERT_EQ(RunCut(work_, {"--name", "tile_%2r_%2c", "-o", "out/deeper", "2", "2", "picture.bmp"}).status, 0);
  EXPECT_EQ(FolderEntries(work_ + "/out/deeper"),
            (std::vector<std::string>{"tile_01_01.bmp", "tile_01_02.bmp", "tile_02_01.bmp", "tile_02_02.bmp"}));
  const std::string expected = WindowsExport(work_ + "/picture.bmp", "2", "2");
  EXPECT_EQ(FileBytes(work_ + "/out/deeper/tile_02_01.bmp"), FileBytes(expected + "3.bmp"));
}

TEST_F(MosaicCut, ABatchGoesOnAfterABadPicture) {
  WriteBytes(work_ + "/second.jpg", PatternJpegFile(200, 160, 1));
  WriteTextFile(work_ + "/broken.bmp", "BM not really");
  const Outcome outcome = RunCut(work_, {"-j", "2", "-o", "out", "5", "5", "picture.bmp", "broken.bmp", "second.jpg"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.find("mosaic-cut: broken.bmp: "), 0u) << outcome.err;
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_EQ(FolderEntries(work_ + "/out"), (std::vector<std::string>{"picture", "second"}));
  ExpectSameFiles(work_ + "/out/picture", WindowsExport(work_ + "/picture.bmp", "5", "5"), 25);
  ExpectSameFiles(work_ + "/out/second", WindowsExport(work_ + "/second.jpg", "5", "5"), 25);
}

// A picture found damaged half way through (after rows of tiles were written) leaves no
// file under a fragment's name and no hidden folder, in a fresh folder and in one that
// holds files.
TEST_F(MosaicCut, ADamagedPictureLeavesNoFile) {
  for (const int restart_rows : {0, 1}) {
    Bytes jpeg = PatternJpegFile(160, 800, restart_rows);
    jpeg.resize(jpeg.size() * 3 / 4);
    WriteBytes(work_ + "/damaged.jpg", jpeg);
    const Outcome fresh = RunCut(work_, {"-o", "fresh", "2", "8", "damaged.jpg"});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.err.find("mosaic-cut: damaged.jpg: Cannot decode JPEG: "), 0u) << fresh.err;
    EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"damaged.jpg", "picture.bmp"}));

    std::filesystem::create_directory(work_ + "/held");
    WriteTextFile(work_ + "/held/keep.txt", "mine");
    EXPECT_EQ(RunCut(work_, {"-o", "held", "2", "8", "damaged.jpg"}).status, 1);
    EXPECT_EQ(FolderEntries(work_ + "/held"), std::vector<std::string>{"keep.txt"});
    std::filesystem::remove_all(work_ + "/held");
  }
}

}  // namespace
