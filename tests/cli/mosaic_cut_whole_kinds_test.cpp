// mosaic-cut on WebP, GIF and HEIF pictures, end to end: the fragments against decoders
// that are not ours. WebP pictures cut into lossless WebP fragments keep every value,
// the colour under transparent pixels too (dwebp); GIF and HEIF pictures cut into
// lossless WebP fragments hold ImageMagick's and heif-convert's pixels, transparency
// included, and their default PNG fragments the same pixels (a transparent GIF laid on
// a background colour first, as ImageMagick's -background C -flatten lays it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/codec_leak_suppressions.h"
#include "support/external_tools.h"
#include "support/library_encoders.h"
#include "support/pam_samples.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The PAM file of an 8-bit RGBA picture, for cwebp.
void WritePam(const std::string& path, const SamplePicture& rgba) {
  std::string text = "P7\nWIDTH " + std::to_string(rgba.width) + "\nHEIGHT " + std::to_string(rgba.height) +
                     "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (const uint16_t v : rgba.samples) text.push_back(static_cast<char>(v));
  std::ofstream(path, std::ios::binary) << text;
}

// The rectangle of `picture` at (x, y).
SamplePicture Crop(const SamplePicture& picture, int32_t x, int32_t y, int32_t width, int32_t height) {
  SamplePicture part{width, height, picture.channels, picture.bits, {}};
  for (int32_t row = y; row < y + height; ++row) {
    const auto start = picture.samples.begin() + (static_cast<std::ptrdiff_t>(row) * picture.width + x) * picture.channels;
    part.samples.insert(part.samples.end(), start, start + static_cast<std::ptrdiff_t>(width) * picture.channels);
  }
  return part;
}

// Transparent pixels show no colour: only their alpha is compared.
std::vector<uint16_t> Visible(SamplePicture picture) {
  for (std::size_t i = 0; i + 3 < picture.samples.size(); i += 4) {
    if (picture.samples[i + 3] == 0) picture.samples[i] = picture.samples[i + 1] = picture.samples[i + 2] = 0;
  }
  return picture.samples;
}

// ImageMagick's RGBA picture of a file (its first frame on its screen).
SamplePicture Magick(const std::string& path) {
  const std::string pam = path + ".pam";
  EXPECT_TRUE(RunTool({"convert", path + "[0]", "-background", "none", "-flatten", "-depth", "8", "-alpha", "on",
                       "-define", "pam:tupletype=RGB_ALPHA", pam}));
  return ReadPam(pam);
}

// ImageMagick's picture laid on `colour`, as RGBA.
SamplePicture MagickOn(const std::string& path, const std::string& colour) {
  const std::string pam = path + ".on.pam";
  EXPECT_TRUE(RunTool({"convert", path + "[0]", "-background", colour, "-flatten", "-depth", "8", "-alpha", "on",
                       "-define", "pam:tupletype=RGB_ALPHA", pam}));
  return ReadPam(pam);
}

SamplePicture Dwebp(const std::string& path) {
  const std::string pam = path + ".pam";
  EXPECT_TRUE(RunTool({"dwebp", "-quiet", "-pam", path, "-o", pam}));
  return ReadPam(pam);
}

class CutWholeKinds : public testing::Test {
 protected:
  CutWholeKinds() : work_(root_.Path() + "/work") { std::filesystem::create_directory(work_); }

  ProgramOutcome Run(const std::vector<std::string>& arguments) {
    return RunProgram(MOSAIC_CUT, work_, arguments, {"-u", "LANGUAGE", "-u", "LC_ALL", "LANG=C"});
  }

  // Checks the `columns` x `rows` fragments named 1.ext ... in Moz against `picture`.
  void ExpectFragments(const SamplePicture& picture, int columns, int rows, const std::string& extension,
                       SamplePicture (*decode)(const std::string&), bool exact_colour_under_alpha) {
    const int32_t width = picture.width / columns, height = picture.height / rows;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        const std::string name = work_ + "/Moz/" + std::to_string(r * columns + c + 1) + "." + extension;
        const SamplePicture fragment = decode(name);
        const SamplePicture expected = Crop(picture, c * width, r * height, width, height);
        ASSERT_EQ(fragment.width, width) << name;
        ASSERT_EQ(fragment.height, height) << name;
        if (exact_colour_under_alpha) {
          EXPECT_EQ(fragment.samples, expected.samples) << name;
        } else {
          EXPECT_EQ(Visible(fragment), Visible(expected)) << name;
        }
      }
    }
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
  std::string work_;
};

// Every value of a lossless WebP picture, alpha and the colour of fully transparent
// pixels too, is in its lossless WebP fragments.
TEST_F(CutWholeKinds, WebpIntoLosslessWebpKeepsEveryValue) {
  SamplePicture rgba = PatternPicture(60, 40, 4);
  for (std::size_t i = 3; i < rgba.samples.size(); i += 4 * 5) rgba.samples[i] = 0;
  WritePam(work_ + "/source.pam", rgba);
  ASSERT_TRUE(RunTool({"cwebp", "-quiet", "-lossless", "-exact", work_ + "/source.pam", "-o", work_ + "/sheet.webp"}));
  ASSERT_EQ(Dwebp(work_ + "/sheet.webp").samples, rgba.samples);  // the picture itself keeps them
  // WebP fragments by default.
  const ProgramOutcome outcome = Run({"-q", "3", "2", "sheet.webp"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ExpectFragments(rgba, 3, 2, "webp", Dwebp, true);
}

// The first frame of a GIF, its transparency and a frame inside the screen, in the
// fragments.
TEST_F(CutWholeKinds, GifFragmentsHoldItsFirstFrame) {
  GifFrame frame{4, 2, 30, 20, true, 1, {}, {}};
  for (int i = 0; i < 16; ++i) frame.colours.push_back({static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 9), 40});
  for (int i = 0; i < 30 * 20; ++i) frame.indices.push_back(static_cast<uint8_t>((i * 5 + i / 30) % 16));
  WriteBytes(work_ + "/frames.gif", EncodeGif(36, 24, {frame}));
  const ProgramOutcome outcome = Run({"-q", "-f", "webp", "2", "2", "frames.gif"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ExpectFragments(Magick(work_ + "/frames.gif"), 2, 2, "webp", Dwebp, false);
}

GifFrame CoveringFrame(int transparent) {
  GifFrame frame{0, 0, 36, 24, false, transparent, {}, {}};
  for (int i = 0; i < 32; ++i) frame.colours.push_back({static_cast<uint8_t>(i * 8), 90, static_cast<uint8_t>(255 - i * 7)});
  for (int i = 0; i < 36 * 24; ++i) frame.indices.push_back(static_cast<uint8_t>((i * 3 + i / 36) % 32));
  return frame;
}

// An opaque GIF is cut into PNG fragments when no kind is asked, ImageMagick's pixels.
TEST_F(CutWholeKinds, GifIntoPngByDefault) {
  WriteBytes(work_ + "/opaque.gif", EncodeGif(36, 24, {CoveringFrame(-1)}));
  const ProgramOutcome outcome = Run({"-q", "3", "2", "opaque.gif"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ExpectFragments(Magick(work_ + "/opaque.gif"), 3, 2, "png", Magick, true);
}

// A transparent GIF keeps its transparency in its PNG fragments, whatever --background
// says; laid on that colour where the fragments' kind keeps none (BMP): ImageMagick's
// flattening on it.
TEST_F(CutWholeKinds, TransparentGifIntoPngKeepsItAndIntoBmpIsLaidOnTheBackground) {
  WriteBytes(work_ + "/clear.gif", EncodeGif(36, 24, {CoveringFrame(4)}));
  const ProgramOutcome kept = Run({"-q", "--background", "#3366cc", "2", "2", "clear.gif"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  ExpectFragments(Magick(work_ + "/clear.gif"), 2, 2, "png", Magick, false);
  const ProgramOutcome laid = Run({"-q", "--overwrite", "--background", "#3366cc", "-f", "bmp", "2", "2", "clear.gif"});
  ASSERT_EQ(laid.status, 0) << laid.err;
  ExpectFragments(MagickOn(work_ + "/clear.gif", "#3366cc"), 2, 2, "bmp", Magick, true);
}

// A HEIF photo is cut into PNG fragments when no kind is asked, heif-convert's pixels.
TEST_F(CutWholeKinds, HeifIntoPngByDefault) {
  if (!HasHeifEncoder(HeifCodec::kHevc)) GTEST_SKIP() << "libheif has no HEVC encoder here";
  WriteBytes(work_ + "/photo.heic", EncodeHeif(PatternPicture(64, 48, 3), HeifCodec::kHevc));
  ASSERT_TRUE(RunTool({"heif-convert", work_ + "/photo.heic", work_ + "/whole.png"}));
  const ProgramOutcome outcome = Run({"-q", "4", "3", "photo.heic"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ExpectFragments(Magick(work_ + "/whole.png"), 4, 3, "png", Magick, true);
}

// A HEIF photo's fragments hold heif-convert's pixels.
TEST_F(CutWholeKinds, HeifFragmentsHoldHeifConvertsPixels) {
  if (!HasHeifEncoder(HeifCodec::kHevc)) GTEST_SKIP() << "libheif has no HEVC encoder here";
  WriteBytes(work_ + "/photo.heic", EncodeHeif(PatternPicture(64, 48, 3), HeifCodec::kHevc));
  ASSERT_TRUE(RunTool({"heif-convert", work_ + "/photo.heic", work_ + "/whole.png"}));
  const ProgramOutcome outcome = Run({"-q", "-f", "webp", "4", "3", "photo.heic"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  ExpectFragments(Magick(work_ + "/whole.png"), 4, 3, "webp", Dwebp, false);
}

}  // namespace
