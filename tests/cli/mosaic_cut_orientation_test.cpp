// mosaic-cut --auto-orient on JPEG photos stored in each of the eight EXIF orientations:
// fragments decoded from the pixels are ImageMagick's `-auto-orient` and crop of the
// photo, pixel for pixel (the same libjpeg decodes both); JPEG fragments cut from the
// file are byte for byte jpegtran's lossless turn (-perfect, every marker copied, of
// the same photo saying upright) and then its crop. A turn that would lose the edge
// blocks is refused before any file. Without the option the fragments are as stored,
// and one line says the photo is stored turned, except with -q.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/exif_block.h"
#include "support/external_tools.h"
#include "support/jpeg_writer.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

// The photo's stored size: 4:2:0, so its blocks are 16 pixels a side, and every turn of
// it is perfect; 2 x 2 fragments of it, stored or turned, are whole blocks.
constexpr int kWidth = 64, kHeight = 32;

Bytes Photo(int width, int height, int orientation) {
  JpegRecipe recipe = Recipe(width, height, 3, 2, 2);
  recipe.app1 = OrientationExif(orientation);
  return EncodeJpeg(recipe);
}

// jpegtran's words for the transform that makes a photo stored in `orientation` upright.
std::vector<std::string> JpegtranTurn(int orientation) {
  switch (orientation) {
    case 2: return {"-flip", "horizontal"};
    case 3: return {"-rotate", "180"};
    case 4: return {"-flip", "vertical"};
    case 5: return {"-transpose"};
    case 6: return {"-rotate", "90"};
    case 7: return {"-transverse"};
    case 8: return {"-rotate", "270"};
    default: return {};
  }
}

class OrientationRun : public testing::Test {
 protected:
  OrientationRun() : work_(root_.Path() + "/work") { std::filesystem::create_directory(work_); }

  ProgramOutcome Run(const std::vector<std::string>& arguments) {
    return RunProgram(MOSAIC_CUT, work_, arguments,
                      {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LC_CTYPE", "LANG=C"});
  }
  void Write(const std::string& name, const Bytes& bytes) {
    WriteTextFile(work_ + "/" + name, std::string(bytes.begin(), bytes.end()));
  }
  // ImageMagick's pixels of `file`, with its options (-auto-orient, -crop ...) applied.
  PnmPicture Magick(const std::string& file, const std::vector<std::string>& options) {
    std::vector<std::string> command{"convert", file};
    command.insert(command.end(), options.begin(), options.end());
    const std::string ppm = root_.Path() + "/magick.ppm";
    command.insert(command.end(), {"+repage", "-depth", "8", "ppm:" + ppm});
    if (!RunTool(command)) return {};
    return ReadPnm(ppm);
  }
  // Fragments 1 to 4 of a 2 x 2 cut of a `width` x `height` picture in the folder
  // against ImageMagick's crops of the photo, turned upright first when `upright`.
  void ExpectMagickFragments(const std::string& folder, int width, int height, bool upright) {
    for (int k = 0; k < 4; ++k) {
      const int w = width / 2, h = height / 2;
      const std::string geometry =
          std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(w * (k % 2)) + "+" + std::to_string(h * (k / 2));
      std::vector<std::string> options;
      // ImageMagick keeps a transverse's page offset, which the crop would count from.
      if (upright) options.insert(options.end(), {"-auto-orient", "+repage"});
      options.insert(options.end(), {"-crop", geometry});
      const PnmPicture theirs = Magick(work_ + "/photo.jpg", options);
      const PnmPicture ours = Magick(folder + "/" + std::to_string(k + 1) + ".bmp", {});
      ASSERT_EQ(theirs.width, w) << "ImageMagick's convert (package imagemagick) failed";
      EXPECT_EQ(ours.width, w) << k + 1;
      EXPECT_EQ(ours.height, h) << k + 1;
      EXPECT_TRUE(ours.bgr == theirs.bgr) << "fragment " << k + 1 << " (" << geometry << ")";
    }
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
};

class CutOrientation : public OrientationRun, public testing::WithParamInterface<int> {};

const std::string kNotice =
    "mosaic-cut: photo.jpg: stored turned or mirrored (orientation %), and cut as stored: --auto-orient turns it upright "
    "first\n";

std::string NoticeOf(int orientation) {
  std::string line = kNotice;
  line.replace(line.find('%'), 1, std::to_string(orientation));
  return line;
}

TEST_P(CutOrientation, FragmentsOfTheUprightPictureAreImageMagicksCrops) {
  const int orientation = GetParam();
  Write("photo.jpg", Photo(kWidth, kHeight, orientation));
  const ProgramOutcome outcome = Run({"--auto-orient", "-o", "upright", "2", "2", "photo.jpg"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const bool turned = orientation >= 5;
  ExpectMagickFragments(work_ + "/upright", turned ? kHeight : kWidth, turned ? kWidth : kHeight, true);
}

TEST_P(CutOrientation, WithoutTheOptionFragmentsAreAsStoredAndALineSaysSo) {
  const int orientation = GetParam();
  Write("photo.jpg", Photo(kWidth, kHeight, orientation));
  const ProgramOutcome outcome = Run({"-o", "stored", "2", "2", "photo.jpg"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, orientation == 1 ? "" : NoticeOf(orientation));
  ExpectMagickFragments(work_ + "/stored", kWidth, kHeight, false);
  // Quiet: no line, the same fragments.
  const ProgramOutcome quiet = Run({"-q", "-o", "quiet", "2", "2", "photo.jpg"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  // Lossless fragments as stored say so too.
  const ProgramOutcome lossless = Run({"-f", "jpeg", "-o", "lossless", "2", "2", "photo.jpg"});
  ASSERT_EQ(lossless.status, 0) << lossless.err;
  EXPECT_EQ(lossless.err, orientation == 1 ? "" : NoticeOf(orientation));
}

TEST_P(CutOrientation, LosslessFragmentsAreJpegtransTurnThenCrop) {
  const int orientation = GetParam();
  Write("photo.jpg", Photo(kWidth, kHeight, orientation));
  // The same photo saying upright: jpegtran copies the EXIF block as it is, and the
  // fragments' block must say upright.
  Write("upright-tag.jpg", Photo(kWidth, kHeight, 1));
  const ProgramOutcome outcome = Run({"--auto-orient", "-f", "jpeg", "-o", "lossless", "2", "2", "photo.jpg"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const std::string turned = root_.Path() + "/turned.jpg";
  std::vector<std::string> turn{"jpegtran", "-copy", "all", "-perfect"};
  const std::vector<std::string> op = JpegtranTurn(orientation);
  turn.insert(turn.end(), op.begin(), op.end());
  turn.insert(turn.end(), {"-outfile", turned, work_ + "/upright-tag.jpg"});
  ASSERT_TRUE(RunTool(turn)) << "jpegtran (package libjpeg-turbo-progs) failed";
  const bool quarter = orientation >= 5;
  const int width = quarter ? kHeight : kWidth, height = quarter ? kWidth : kHeight;
  for (int k = 0; k < 4; ++k) {
    const std::string geometry = std::to_string(width / 2) + "x" + std::to_string(height / 2) + "+" +
                                 std::to_string(width / 2 * (k % 2)) + "+" + std::to_string(height / 2 * (k / 2));
    const std::string crop = root_.Path() + "/crop.jpg";
    ASSERT_TRUE(RunTool({"jpegtran", "-copy", "all", "-crop", geometry, "-outfile", crop, turned}));
    EXPECT_EQ(FileBytes(work_ + "/lossless/" + std::to_string(k + 1) + ".jpg"), FileBytes(crop))
        << "fragment " << k + 1 << " (" << geometry << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, CutOrientation, testing::Range(1, 9),
                         [](const testing::TestParamInfo<int>& info) { return "o" + std::to_string(info.param); });

struct ImperfectCase {
  int orientation;
  int width, height;
  std::string reason;
};

void PrintTo(const ImperfectCase& c, std::ostream* out) {
  *out << "orientation " << c.orientation << ", " << c.width << " x " << c.height;
}

class ImperfectTurns : public OrientationRun, public testing::WithParamInterface<ImperfectCase> {};

// A side the turn reverses that ends inside a block: refused before any file, as
// jpegtran -perfect refuses it; the same photo turned from its pixels is cut.
TEST_P(ImperfectTurns, AreRefusedBeforeAnyFile) {
  const ImperfectCase& c = GetParam();
  Write("photo.jpg", Photo(c.width, c.height, c.orientation));
  std::vector<std::string> turn{"jpegtran", "-perfect"};
  const std::vector<std::string> op = JpegtranTurn(c.orientation);
  turn.insert(turn.end(), op.begin(), op.end());
  turn.insert(turn.end(), {"-outfile", root_.Path() + "/turned.jpg", work_ + "/photo.jpg"});
  EXPECT_FALSE(RunTool(turn)) << "jpegtran -perfect turns it";
  const ProgramOutcome outcome = Run({"--auto-orient", "-f", "jpeg", "2", "2", "photo.jpg"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "mosaic-cut: photo.jpg: Cannot turn the JPEG picture upright without loss: " + c.reason +
                             " pixels (the picture's sampling), or its edge would be lost; cut it as stored (without "
                             "--auto-orient) or into fragments of another --format\n");
  EXPECT_FALSE(std::filesystem::exists(work_ + "/Moz"));
  const ProgramOutcome decoded = Run({"--auto-orient", "-o", "decoded", "2", "2", "photo.jpg"});
  EXPECT_EQ(decoded.status, 0) << decoded.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImperfectTurns,
    testing::Values(
        ImperfectCase{2, 72, 32, "to mirror it left to right, its width of 72 pixels must be whole blocks of 16"},
        ImperfectCase{3, 64, 40, "to turn it half round, its height of 40 pixels must be whole blocks of 16"},
        ImperfectCase{4, 64, 40, "to mirror it top to bottom, its height of 40 pixels must be whole blocks of 16"},
        ImperfectCase{6, 64, 40, "to turn it a quarter clockwise, its height of 40 pixels must be whole blocks of 16"},
        ImperfectCase{7, 72, 32, "to transverse it, its width of 72 pixels must be whole blocks of 16"},
        ImperfectCase{8, 72, 32,
                      "to turn it a quarter anticlockwise, its width of 72 pixels must be whole blocks of 16"}),
    [](const testing::TestParamInfo<ImperfectCase>& info) { return "o" + std::to_string(info.param.orientation); });

// A transpose moves no edge: it is perfect whatever the picture's sides, and the tiles
// that end at the upright picture's right and bottom edges are kept.
TEST_F(OrientationRun, ATransposeOfAnySidesIsCut) {
  Write("photo.jpg", Photo(72, 40, 5));
  Write("upright-tag.jpg", Photo(72, 40, 1));
  const ProgramOutcome outcome =
      Run({"--auto-orient", "-f", "jpeg", "--tile", "16x32", "--remainder", "keep", "photo.jpg"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // 40 x 72 upright: columns of 16, 16 and 8, rows of 32, 32 and 8.
  EXPECT_EQ(FolderEntries(work_ + "/Moz").size(), 9u);
  const std::string turned = root_.Path() + "/turned.jpg", crop = root_.Path() + "/crop.jpg";
  ASSERT_TRUE(RunTool({"jpegtran", "-copy", "all", "-perfect", "-transpose", "-outfile", turned,
                       work_ + "/upright-tag.jpg"}));
  ASSERT_TRUE(RunTool({"jpegtran", "-copy", "all", "-crop", "8x8+32+64", "-outfile", crop, turned}));
  EXPECT_EQ(FileBytes(work_ + "/Moz/9.jpg"), FileBytes(crop));
}

}  // namespace
