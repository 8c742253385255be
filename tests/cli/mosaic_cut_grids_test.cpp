// mosaic-cut's grid options from the command line: values that are no sizes are usage
// errors (exit 2); a sheet the margins and spacing do not fit, and -f jpeg values off
// the picture's blocks, are refused with the sizes that would work and leave no file;
// a lossless grid with margin, spacing and overlap on whole blocks writes jpegtran's
// crop of each tile's rectangle, byte for byte, and the name pattern counts the tiles
// as they are laid out.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/jpeg_writer.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

class CutGrids : public testing::Test {
 protected:
  CutGrids() : work_(root_.Path() + "/work") { std::filesystem::create_directory(work_); }

  ProgramOutcome Run(const std::vector<std::string>& arguments) {
    return RunProgram(MOSAIC_CUT, work_, arguments,
                      {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LC_CTYPE", "LANG=C"});
  }
  void WriteJpeg(const std::string& name, int width, int height) {
    const std::vector<uint8_t> bytes = EncodeJpeg(Recipe(width, height, 3, 2, 2));
    WriteTextFile(work_ + "/" + name, std::string(bytes.begin(), bytes.end()));
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
};

struct Refusal {
  std::string name;
  std::vector<std::string> arguments;
  int status;
  std::string message;  // a part of standard error
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class GridRefusals : public CutGrids, public testing::WithParamInterface<Refusal> {};

TEST_P(GridRefusals, RefuseWithTheirTextAndWriteNothing) {
  WriteJpeg("photo.jpg", 101, 77);
  WriteJpeg("blocks.jpg", 96, 64);
  std::vector<std::string> arguments = GetParam().arguments;
  const ProgramOutcome outcome = Run(arguments);
  EXPECT_EQ(outcome.status, GetParam().status) << outcome.err;
  EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
  EXPECT_FALSE(std::filesystem::exists(work_ + "/Moz/1.bmp"));
  EXPECT_FALSE(std::filesystem::exists(work_ + "/Moz/1.jpg"));
}

const Refusal kRefusals[] = {
    {"NegativeMargin", {"--margin", "-1", "2", "2", "photo.jpg"}, 2, "invalid margin '-1'"},
    {"GarbageSpacing", {"--spacing", "2,x", "2", "2", "photo.jpg"}, 2, "invalid spacing '2,x'"},
    {"EmptySpacing", {"--spacing=", "2", "2", "photo.jpg"}, 2, "invalid spacing ''"},
    {"NegativeOverlap", {"--overlap=-3", "2", "2", "photo.jpg"}, 2, "invalid overlap '-3'"},
    {"OverlapPair", {"--overlap=3,3", "2", "2", "photo.jpg"}, 2, "invalid overlap '3,3'"},
    {"UnknownRemainder", {"--remainder", "crop", "2", "2", "photo.jpg"}, 2, "invalid remainder 'crop'"},
    {"SheetTooNarrow",
     {"--tile", "20x20", "--margin", "1", "--spacing", "2", "photo.jpg"},
     1,
     "a width of 101 pixels does not fit tiles 20 pixels wide with a margin of 1 and spacing of 2 pixels: it needs 88 "
     "or 110 pixels"},
    {"CountsDoNotDivide",
     {"--margin", "3", "5", "4", "photo.jpg"},
     1,
     "a height of 77 pixels does not divide into 4 equal rows with a margin of 3 and spacing of 0 pixels: it needs 74 "
     "or 78 pixels"},
    {"MarginsLeaveNothing", {"--margin", "0,40", "--remainder", "keep", "2", "2", "photo.jpg"}, 1,
     "a height of 77 pixels does not divide into 2 equal rows with a margin of 40 and spacing of 0 pixels: it needs "
     "82 pixels"},
    {"JpegMarginOffBlocks", {"-f", "jpeg", "--margin", "3", "--tile", "16x16", "--remainder", "drop", "blocks.jpg"}, 1,
     "the margin of 3 pixels across is not whole blocks of 16 pixels (the picture's sampling has blocks of 16 × 16 "
     "pixels); the nearest that are: 0, 16"},
    {"JpegSpacingOffBlocks", {"-f", "jpeg", "--spacing", "0,20", "--tile", "16x16", "--remainder", "drop", "blocks.jpg"},
     1, "the spacing of 20 pixels down is not whole blocks of 16 pixels"},
    {"JpegOverlapOffBlocks", {"-f", "jpeg", "--overlap", "8", "4", "4", "blocks.jpg"}, 1,
     "the overlap of 8 pixels across is not whole blocks of 16 pixels (the picture's sampling has blocks of 16 × 16 "
     "pixels); the nearest that are: 0, 16"},
    {"JpegTileOffBlocks", {"-f", "jpeg", "--tile", "24x16", "--margin", "16", "--remainder", "keep", "blocks.jpg"}, 1,
     "the tiles' side of 24 pixels across is not whole blocks of 16 pixels (the picture's sampling has blocks of 16 × "
     "16 pixels); the nearest that are: 16, 32"},
};

INSTANTIATE_TEST_SUITE_P(Table, GridRefusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// The cells of one side, walked from the margin: `size` pixels, then `spacing`, while
// a whole cell fits; each reaching `overlap` further within the side.
std::vector<std::pair<int, int>> Spans(int side, int margin, int size, int spacing, int overlap) {
  std::vector<std::pair<int, int>> spans;
  for (int x = margin; x + size <= side - margin; x += size + spacing) {
    const int start = std::max(0, x - overlap);
    spans.push_back({start, std::min(side, x + size + overlap) - start});
  }
  return spans;
}

TEST_F(CutGrids, LosslessTilesAreJpegtransCropsOfTheirRectangles) {
  WriteJpeg("sheet.jpg", 144, 112);
  const ProgramOutcome outcome = Run({"-f", "jpeg", "--tile", "16x16", "--margin", "16", "--spacing", "16,32",
                                      "--overlap", "16", "--remainder", "drop", "--name", "%r-%c", "sheet.jpg"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto columns = Spans(144, 16, 16, 16, 16);
  const auto rows = Spans(112, 16, 16, 32, 16);
  ASSERT_EQ(columns.size(), 4u);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(FolderEntries(work_ + "/Moz").size(), columns.size() * rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::string fragment = work_ + "/Moz/" + std::to_string(r + 1) + "-" + std::to_string(c + 1) + ".jpg";
      const std::string crop = root_.Path() + "/crop.jpg";
      const std::string geometry = std::to_string(columns[c].second) + "x" + std::to_string(rows[r].second) + "+" +
                                   std::to_string(columns[c].first) + "+" + std::to_string(rows[r].first);
      ASSERT_TRUE(RunTool({"jpegtran", "-copy", "all", "-crop", geometry, "-outfile", crop, work_ + "/sheet.jpg"}));
      EXPECT_EQ(FileBytes(fragment), FileBytes(crop)) << fragment << " " << geometry;
    }
  }
}

// With --remainder keep, the smaller last column and row are fragments of their own,
// counted in the names as they are laid out.
TEST_F(CutGrids, KeptRemainderIsCountedInTheNames) {
  WriteJpeg("photo.jpg", 101, 77);
  const ProgramOutcome outcome =
      Run({"--tile", "20x20", "--margin", "1", "--spacing", "2", "--remainder", "keep", "--name", "%n-%r-%c", "photo.jpg"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Across: 4 whole tiles and 11 pixels; down: 3 whole tiles and 9 pixels.
  EXPECT_EQ(FolderEntries(work_ + "/Moz").size(), 20u);
  EXPECT_TRUE(std::filesystem::exists(work_ + "/Moz/5-1-5.bmp"));
  EXPECT_TRUE(std::filesystem::exists(work_ + "/Moz/20-4-5.bmp"));
  // A 24-bit BMP file of 11 x 9 pixels: rows of 36 bytes after a 54-byte header.
  EXPECT_EQ(FileBytes(work_ + "/Moz/20-4-5.bmp").size(), 54u + 36u * 9u);
}

}  // namespace
