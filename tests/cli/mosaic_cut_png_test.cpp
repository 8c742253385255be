// mosaic-cut on PNG pictures of every colour type, cut without --format: each fragment
// a PNG file of its picture's colour type, depth, palette and transparency (read from
// the file's own chunks), whose pixels are exactly ImageMagick's crop of the picture's
// rectangle (convert -crop, 16-bit RGBA, alpha included); the colour profile in every
// fragment; a PNG picture known by its content whatever its name.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/png_files.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/whole_files.h"

using namespace mosaic;

namespace {

// Each row drives both halves of the test: the fields up to file_name shape the picture that is
// made, and the last two say what its fragments must be. These differ from the picture in two
// rows: an RGB picture with a transparent colour gives RGBA fragments, and 1-bit grey gives 8-bit
// grey.
struct CutCase {
  const char* name;
  int colour_type;
  int bit_depth;
  bool interlaced;
  bool transparency;  // tRNS
  bool profile;       // iCCP
  const char* file_name;
  // What each fragment's IHDR says.
  int fragment_colour_type;
  int fragment_depth;
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages instead of
// dumping the struct's bytes.
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

// The grid must divide the picture evenly: 48 / 4 by 36 / 4 gives tiles of 12 x 9. With a
// remainder, -crop would add narrower tiles and the crops would no longer pair with the fragments.
// At 1 bit per pixel the second column starts at bit 12, in the middle of a byte.
constexpr int32_t kWidth = 48, kHeight = 36, kColumns = 4, kRows = 4;

// Gives the same values on every run; unsigned overflow simply wraps. The shift folds high bits
// into the low ones, which are the ones callers keep, and the salt gives samples, palette colours
// and alphas separate sequences.
uint32_t Noise(uint32_t i, uint32_t salt) {
  uint32_t h = (i + 1) * 2654435761u ^ salt * 40503u;
  return h ^ (h >> 15);
}

PngRecipe PictureFor(const CutCase& c) {
  PngRecipe recipe;
  recipe.width = kWidth;
  recipe.height = kHeight;
  recipe.colour_type = c.colour_type;
  recipe.bit_depth = c.bit_depth;
  recipe.interlaced = c.interlaced;
  const bool palette = c.colour_type == PNG_COLOR_TYPE_PALETTE;
  // A 4-bit palette gets 16 entries and a 2-bit one 4, but an 8-bit one stops at 200 of its 256,
  // so a palette shorter than its depth allows is covered too.
  const uint32_t entries = palette ? std::min(1u << c.bit_depth, 200u) : 0;
  // Palette samples are indices and must stay below the number of entries; other samples use the
  // whole range of their depth, 0 to 65535 at 16 bits.
  const uint32_t values = palette ? entries : 1u << c.bit_depth;
  const std::size_t count = static_cast<std::size_t>(kWidth) * kHeight * PngSampleCount(c.colour_type);
  for (std::size_t i = 0; i < count; ++i) recipe.samples.push_back(static_cast<uint16_t>(Noise(i, 1) % values));
  for (uint32_t i = 0; i < 3 * entries; ++i) recipe.palette_rgb.push_back(static_cast<uint8_t>(Noise(i, 2)));
  if (c.transparency && palette) {
    // One alpha fewer than there are colours, such as 15 for 16: a PNG tRNS chunk may be shorter
    // than the palette, and the entries it leaves out are opaque.
    for (uint32_t i = 0; i + 1 < entries; ++i) recipe.palette_alphas.push_back(static_cast<uint8_t>(Noise(i, 3)));
  } else if (c.transparency) {
    const int samples = PngSampleCount(c.colour_type);
    // The transparent colour is the first pixel's own, so it is certain to occur in the picture.
    recipe.transparent.assign(recipe.samples.begin(), recipe.samples.begin() + samples);
    // Repeats that colour at every seventh pixel. With three samples a pixel the copies start at
    // samples 21, 42 and so on; count is a multiple of samples, so the last copy still fits.
    for (std::size_t at = 7 * samples; at < count; at += 7 * samples) {
      std::copy(recipe.transparent.begin(), recipe.transparent.end(), recipe.samples.begin() + at);
    }
  }
  // Palette types carry the colour bit too, so they get an RGB profile. ICC colour space
  // signatures are four characters long, hence the space after RGB.
  if (c.profile) recipe.icc_profile = MinimalIccProfile(c.colour_type & PNG_COLOR_MASK_COLOR ? "RGB " : "GRAY", 3);
  return recipe;
}

// The body of the first chunk of `type`, empty when there is none.
std::vector<uint8_t> ChunkBody(const std::vector<uint8_t>& png, const std::string& type) {
  for (const PngChunk& chunk : PngChunks(png)) {
    // The offset is that of the whole chunk: 4 bytes of length and 4 of type come before the body,
    // and the checksum after it is left out.
    if (chunk.type == type) return {png.begin() + chunk.offset + 8, png.begin() + chunk.offset + 8 + chunk.length};
  }
  return {};
}

// ImageMagick's crops of the picture into the grid's tiles, row by row, each as 16-bit
// RGBA.
std::vector<std::vector<uint16_t>> MagickCrops(const std::string& picture, const std::string& folder) {
  const std::string tile = std::to_string(kWidth / kColumns) + "x" + std::to_string(kHeight / kRows);
  std::vector<std::vector<uint16_t>> crops;
  // +adjoin writes one file per tile, numbered from 0, and +repage drops the tile's offset in the
  // picture. The byte order set here must match the high-byte-first decoding below.
  if (!RunTool({"convert", picture, "-crop", tile, "+repage", "+adjoin", "-depth", "16", "-endian", "MSB",
                "rgba:" + folder + "/crop-%d.rgba"})) {
    return crops;
  }
  for (int k = 0; k < kColumns * kRows; ++k) {
    // A file that cannot be opened reads as empty and still adds an entry, so the number of crops
    // alone does not show that each was written.
    std::ifstream in(folder + "/crop-" + std::to_string(k) + ".rgba", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<uint16_t> values(bytes.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    crops.push_back(std::move(values));
  }
  return crops;
}

class CutPng : public testing::TestWithParam<CutCase> {
 protected:
  // root_ must stay declared before work_, whose path is built from it.
  CutPng() : work_(root_.Path() + "/work") { std::filesystem::create_directory(work_); }

  ProgramOutcome Run(const std::vector<std::string>& arguments) {
    // LC_ALL and the LC_ variables take precedence over LANG, so they are unset for LANG=C to
    // decide the language of messages.
    return RunProgram(MOSAIC_CUT, work_, arguments,
                      {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LC_CTYPE", "LANG=C"});
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
};

TEST_P(CutPng, FragmentsKeepTheLayoutAndAreImageMagicksCrops) {
  const CutCase& c = GetParam();
  const PngRecipe recipe = PictureFor(c);
  const std::string picture = work_ + "/" + c.file_name;
  WriteFileReplacing(picture, EncodePngFile(recipe));
  // No --format: a PNG picture's fragments are PNG files.
  const ProgramOutcome outcome = Run({std::to_string(kColumns), std::to_string(kRows), c.file_name});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");

  // The crops go beside the work folder, not into the one the program runs in.
  const std::vector<std::vector<uint16_t>> crops = MagickCrops(picture, root_.Path());
  // Stops here when convert failed, since the loop indexes crops by fragment number.
  ASSERT_EQ(crops.size(), static_cast<std::size_t>(kColumns * kRows));
  const std::vector<uint8_t> picture_bytes = ReadWholeFile(picture);
  // Fragments count from 1 and crops from 0: fragment 5 is crop 4, the first tile of the second
  // row.
  for (int k = 1; k <= kColumns * kRows; ++k) {
    SCOPED_TRACE("fragment " + std::to_string(k));
    const std::string fragment = work_ + "/Moz/" + std::to_string(k) + ".png";
    const std::vector<uint8_t> file = ReadWholeFile(fragment);
    const std::vector<uint8_t> ihdr = ChunkBody(file, "IHDR");
    // Guards the fixed positions read next: width and height fill bytes 0 to 7, then come depth
    // and colour type, with interlacing last.
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(ihdr[8], c.fragment_depth);
    EXPECT_EQ(ihdr[9], c.fragment_colour_type);
    // Holds for interlaced pictures as well: their fragments are written without interlacing.
    EXPECT_EQ(ihdr[12], 0) << "interlaced";
    if (c.colour_type == PNG_COLOR_TYPE_PALETTE) {
      EXPECT_EQ(ChunkBody(file, "PLTE"), ChunkBody(picture_bytes, "PLTE"));
      // For a palette without alphas both sides are empty, so a fragment that gained a tRNS chunk
      // would fail.
      EXPECT_EQ(ChunkBody(file, "tRNS"), ChunkBody(picture_bytes, "tRNS"));
    }
    const std::vector<uint16_t> pixels = ImageMagickRgba16(fragment);
    EXPECT_EQ(FirstRgbaDifference(pixels, crops[static_cast<std::size_t>(k - 1)], kWidth / kColumns), "");
  }
  if (c.profile) {
    // Reads the profile back from the first and last fragments, 1 and 16, and compares it byte for
    // byte with the one embedded.
    for (const int k : {1, kColumns * kRows}) {
      const std::string extracted = root_.Path() + "/" + std::to_string(k) + ".icc";
      ASSERT_TRUE(RunTool({"convert", work_ + "/Moz/" + std::to_string(k) + ".png", extracted}));
      EXPECT_EQ(ReadWholeFile(extracted), recipe.icc_profile) << "fragment " << k;
    }
  }
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation. The last row puts PNG bytes under a .jpg name and still expects .png fragments.
INSTANTIATE_TEST_SUITE_P(ColourTypes, CutPng,
                         testing::Values(CutCase{"Rgba8SpriteSheet", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, false,
                                                 "sheet.png", PNG_COLOR_TYPE_RGB_ALPHA, 8},
                                         CutCase{"Rgba8Interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false, false,
                                                 "sheet.png", PNG_COLOR_TYPE_RGB_ALPHA, 8},
                                         CutCase{"Rgb16WithProfile", PNG_COLOR_TYPE_RGB, 16, false, false, true,
                                                 "scan.png", PNG_COLOR_TYPE_RGB, 16},
                                         CutCase{"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false, false,
                                                 "deep.png", PNG_COLOR_TYPE_RGB_ALPHA, 16},
                                         CutCase{"Rgb8TransparentColour", PNG_COLOR_TYPE_RGB, 8, false, true, false,
                                                 "keyed.png", PNG_COLOR_TYPE_RGB_ALPHA, 8},
                                         CutCase{"GreyAlpha16Interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false,
                                                 false, "mask.png", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
                                         CutCase{"Grey1WidenedTo8", PNG_COLOR_TYPE_GRAY, 1, false, false, false,
                                                 "bits.png", PNG_COLOR_TYPE_GRAY, 8},
                                         CutCase{"Palette8WithAlphas", PNG_COLOR_TYPE_PALETTE, 8, false, true, false,
                                                 "tiles.png", PNG_COLOR_TYPE_PALETTE, 8},
                                         CutCase{"Palette4WithAlphas", PNG_COLOR_TYPE_PALETTE, 4, false, true, true,
                                                 "tiles.png", PNG_COLOR_TYPE_PALETTE, 4},
                                         CutCase{"Palette2Interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, false, false,
                                                 "tiles.png", PNG_COLOR_TYPE_PALETTE, 2},
                                         CutCase{"PngNamedAsJpeg", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, false,
                                                 "misnamed.jpg", PNG_COLOR_TYPE_RGB_ALPHA, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
