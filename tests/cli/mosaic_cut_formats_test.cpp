// mosaic-cut --format: every fragment of every format against a decoder that is not
// ours. PNG fragments read by Qt's PNG reader and by ImageMagick hold the pixels of the
// BMP fragments of the same cut; JPEG fragments are jpegtran's lossless crops byte for
// byte and djpeg decodes them to the picture's own pixels; the refusals of a JPEG cut
// come before any file.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/bmp_bytes.h"
#include "support/external_tools.h"
#include "support/jpeg_writer.h"
#include "support/program_run.h"
#include "support/qt_reference_reader.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

using Outcome = ProgramOutcome;

class CutFormats : public testing::Test {
 protected:
  CutFormats() : work_(root_.Path() + "/work") { std::filesystem::create_directory(work_); }

  // Runs mosaic-cut in the work folder.
  Outcome Run(const std::vector<std::string>& arguments) {
    return RunProgram(MOSAIC_CUT, work_, arguments, {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LC_CTYPE", "LANG=C"});
  }

  // `name` is relative to the work folder, so the same name serves as an argument to Run.
  void Write(const std::string& name, const Bytes& bytes) {
    WriteTextFile(work_ + "/" + name, std::string(bytes.begin(), bytes.end()));
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
};

Bytes EncodeBmp24Bytes(int32_t width, int32_t height) { return EncodeBmp24(*PatternBitmap(width, height)->Image()); }

// The luma factors set the block size a lossless cut must respect: 2 and 2 give blocks of 16 × 16
// pixels.
JpegRecipe Recipe(int width, int height, int luma_h, int luma_v) {
  JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.luma_h = luma_h;
  recipe.luma_v = luma_v;
  return recipe;
}

// ImageMagick's decoding of a picture file as blue-green-red rows.
PnmPicture MagickDecode(const std::string& path, const std::string& ppm) {
  // A failed conversion gives a default PnmPicture rather than ending the test, so it is left to
  // the caller's comparison to notice.
  if (!RunTool({"convert", path, "-depth", "8", "ppm:" + ppm})) return {};
  return ReadPnm(ppm);
}

// Compares colours only, not alpha. The sizes are checked first because they bound the index into
// `picture.bgr`, whose rows follow each other without padding: in a picture 15 wide, pixel (2, 1)
// starts at byte 3 * (1 * 15 + 2) = 51.
bool SamePixels(const QImage& image, const PnmPicture& picture) {
  if (image.width() != picture.width || image.height() != picture.height) return false;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const QRgb qt = image.pixel(x, y);
      const uint8_t* bgr = picture.bgr.data() + 3 * (static_cast<std::size_t>(y) * picture.width + x);
      if (qBlue(qt) != bgr[0] || qGreen(qt) != bgr[1] || qRed(qt) != bgr[2]) return false;
    }
  }
  return true;
}

// `name` becomes the last part of the test's name, so GoogleTest allows only letters, digits and
// underscores in it; `picture` must be one of the files the test writes.
struct PngCase {
  const char* name;
  const char* picture;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PngCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const PngCase& c, std::ostream* out) { *out << c.name; }

class PngFragments : public CutFormats, public testing::WithParamInterface<PngCase> {};

// The BMP cut of the same picture is the reference: Qt's reading of each PNG must equal Qt's
// reading of the BMP, and so must ImageMagick's. A grid of 4 by 5 on 60 × 40 pixels gives 20
// fragments of 15 × 8.
TEST_P(PngFragments, HoldThePixelsOfTheBmpFragmentsForQtAndImageMagick) {
  Write("picture.bmp", EncodeBmp24Bytes(60, 40));
  Write("picture.jpg", EncodeJpeg(Recipe(60, 40, 2, 2)));
  const std::string picture = GetParam().picture;
  ASSERT_EQ(Run({"-o", "bmp", "4", "5", picture}).status, 0);
  const Outcome png = Run({"--format", "png", "-o", "png", "4", "5", picture});
  ASSERT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(FolderEntries(work_ + "/png").size(), 20u);
  for (int n = 1; n <= 20; ++n) {
    const std::string name = std::to_string(n);
    const QImage bmp = QtDecode(FileBytes(work_ + "/bmp/" + name + ".bmp"), "bmp");
    const QImage from_qt = QtDecode(FileBytes(work_ + "/png/" + name + ".png"), "png");
    // Two null images compare equal, so without this check a failure to decode both files would
    // pass as a match.
    ASSERT_FALSE(bmp.isNull());
    ASSERT_EQ(bmp.width(), 15);
    EXPECT_EQ(from_qt, bmp) << "fragment " << n << " as Qt reads it";
    EXPECT_TRUE(SamePixels(bmp, MagickDecode(work_ + "/png/" + name + ".png", root_.Path() + "/magick.ppm")))
        << "fragment " << n << " as ImageMagick reads it";
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngFragments,
                         testing::Values(PngCase{"FromABitmap", "picture.bmp"}, PngCase{"FromAJpeg", "picture.jpg"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CutFormats, BmpIsTheDefault) {
  Write("picture.jpg", EncodeJpeg(Recipe(60, 40, 2, 2)));
  ASSERT_EQ(Run({"-o", "default", "3", "2", "picture.jpg"}).status, 0);
  ASSERT_EQ(Run({"-f", "bmp", "-o", "bmp", "3", "2", "picture.jpg"}).status, 0);
  // A grid of 3 by 2 makes 6 fragments. Whole files are compared below, headers included, not just
  // pixels.
  EXPECT_EQ(FolderEntries(work_ + "/bmp").size(), 6u);
  for (int n = 1; n <= 6; ++n) {
    const std::string name = "/" + std::to_string(n) + ".bmp";
    EXPECT_EQ(FileBytes(work_ + "/bmp" + name), FileBytes(work_ + "/default" + name)) << name;
  }
}

// Every fragment is jpegtran's crop with every marker copied, and djpeg decodes it to
// the pixels of its rectangle in djpeg's decoding of the whole picture (upsampling
// without smoothing, which would look across the fragments' edges).
TEST_F(CutFormats, JpegFragmentsAreCutWithoutLoss) {
  // Tiles of 32 × 16 on 96 × 64 pixels make 3 columns and 4 rows, 12 files. Each tile is two whole
  // 16 × 16 blocks side by side, which is what lets the cut be lossless.
  Write("photo.jpeg", EncodeJpeg(Recipe(96, 64, 2, 2)));
  const Outcome outcome = Run({"-f", "jpeg", "--tile", "32x16", "--name", "%r-%c", "photo.jpeg"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(FolderEntries(work_ + "/Moz").size(), 12u);
  const std::string whole = root_.Path() + "/whole.ppm";
  ASSERT_TRUE(RunTool({"djpeg", "-nosmooth", "-ppm", "-outfile", whole, work_ + "/photo.jpeg"}));
  const PnmPicture picture = ReadPnm(whole);
  ASSERT_EQ(picture.width, 96);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Without -o the fragments land in the folder Moz, and the name pattern counts rows and
      // columns from 1, so the first is "1-1.jpg".
      const std::string fragment = work_ + "/Moz/" + std::to_string(row + 1) + "-" + std::to_string(column + 1) + ".jpg";
      const std::string crop = root_.Path() + "/crop.jpg", tile = root_.Path() + "/tile.ppm";
      // Row 2, column 1 gives "32x16+32+32". The offsets are multiples of 16, so jpegtran has no
      // need to move the corner to a block boundary, as it does for other offsets.
      const std::string geometry = "32x16+" + std::to_string(32 * column) + "+" + std::to_string(16 * row);
      ASSERT_TRUE(RunTool({"jpegtran", "-copy", "all", "-crop", geometry, "-outfile", crop, work_ + "/photo.jpeg"}));
      EXPECT_EQ(FileBytes(fragment), FileBytes(crop)) << fragment;
      ASSERT_TRUE(RunTool({"djpeg", "-nosmooth", "-ppm", "-outfile", tile, fragment}));
      const PnmPicture decoded = ReadPnm(tile);
      // The sizes are asserted before the rows are compared, because the offsets into
      // `decoded.bgr` below take 32 × 16 for granted.
      ASSERT_EQ(decoded.width, 32);
      ASSERT_EQ(decoded.height, 16);
      for (int y = 0; y < 16; ++y) {
        // Start of this tile's row y in the whole picture, 96 pixels wide: for row 2, column 1 and
        // y = 3 that is byte 3 * (35 * 96 + 32) = 10176.
        const uint8_t* theirs = picture.bgr.data() + 3 * ((16 * row + y) * 96 + 32 * column);
        EXPECT_TRUE(std::equal(theirs, theirs + 3 * 32, decoded.bgr.data() + 3 * 32 * y))
            << fragment << " row " << y;
      }
    }
  }
}

// One command line with its expected exit status and complete error output. In the cases below
// status 1 goes with a picture that cannot be cut as asked, and 2 with an invalid option.
struct Refusal {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string err;
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class JpegRefusals : public CutFormats, public testing::WithParamInterface<Refusal> {};

// Every case gets all three pictures and picks one through its arguments. No case passes -o, so
// output would appear in Moz; that the folder does not even exist shows that the refusal came
// first.
TEST_P(JpegRefusals, ComeBeforeAnyFile) {
  Write("picture.jpg", EncodeJpeg(Recipe(96, 64, 2, 2)));
  Write("picture.bmp", EncodeBmp24Bytes(96, 64));
  Bytes damaged = EncodeJpeg(Recipe(96, 64, 2, 2));
  // Half the bytes are dropped, so the compressed data breaks off before the picture is complete.
  damaged.resize(damaged.size() / 2);
  Write("damaged.jpg", damaged);
  const Outcome outcome = Run(GetParam().arguments);
  EXPECT_EQ(outcome.status, GetParam().status);
  EXPECT_EQ(outcome.err, GetParam().err);
  EXPECT_FALSE(std::filesystem::exists(work_ + "/Moz"));
}

const std::string kRefusal = "Cannot cut JPEG fragments without loss: ";

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegRefusals,
    testing::Values(
        Refusal{"ABitmap", {"-f", "jpeg", "3", "2", "picture.bmp"}, 1,
                "mosaic-cut: picture.bmp: " + kRefusal + "the picture is not a JPEG file\n"},
        Refusal{"ADamagedJpeg", {"-f", "jpeg", "3", "2", "damaged.jpg"}, 1,
                "mosaic-cut: damaged.jpg: " + kRefusal + "Premature end of JPEG file\n"},
        Refusal{"FragmentsOffTheBlocks", {"-f", "jpeg", "4", "2", "picture.jpg"}, 1,
                "mosaic-cut: picture.jpg: " + kRefusal +
                    "fragments of 24 × 32 pixels are not whole blocks of 16 × 16 pixels, the picture's sampling; "
                    "the nearest grids that are: 3 × 2, 6 × 2\n"},
        Refusal{"AGridThatDoesNotDivide", {"-f", "jpeg", "5", "2", "picture.jpg"}, 1,
                "mosaic-cut: picture.jpg: 96 × 64 pixels do not divide into 5 × 2 equal fragments; grids that do: "
                "4 × 2, 6 × 2\n"},
        Refusal{"AnUnknownFormat", {"--format=gif", "3", "2", "picture.jpg"}, 2,
                "mosaic-cut: invalid fragment format 'gif' (one of jpeg, bmp, png, tiff, webp)\n"
                "Try 'mosaic-cut --help' for more information.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
