/*
 * Checks the GIF row reader on files made by EncodeGif and on one written out by hand. Pictures
 * are compared with ImageMagick's rendering of the first frame, and for a palette picture the
 * table and indices are compared with those encoded. Broken files have to raise EInvalidGraphic
 * with an exact message. The last test checks that the table of picture kinds leads to this
 * reader.
 */
#include "platform/formats/gif/gif_reader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/errors.h"
#include "platform/formats/kinds.h"
#include "platform/system/file_reader.h"
#include "support/external_tools.h"
#include "support/library_encoders.h"
#include "support/pam_samples.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

// The unnamed stream is closed at the end of the statement, so the file is complete before anyone
// opens it. Opening it also empties an older file of that name, which the truncation test relies
// on when it writes the same path twice.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The file reader is handed over to the row source, so callers have only the source to keep alive.
std::unique_ptr<RowSource> Open(const std::string& path) {
  return OpenGifRows(std::make_unique<FileReader>(path, StreamReading::kInOrder));
}

// ImageMagick's picture of the first frame on its screen, transparent around it, RGBA.
SamplePicture MagickOf(const std::string& path) {
  // "[0]" picks the first frame, and flattening places it on the full screen. The tuple type
  // forces an alpha channel even for an opaque picture, so there are four samples a pixel in each
  // case.
  const std::string pam = path + ".pam";
  // An ASSERT cannot be used in a function that returns a value, so a failed tool run is recorded
  // and the reading goes on.
  EXPECT_TRUE(RunTool({"convert", path + "[0]", "-background", "none", "-flatten", "-depth", "8", "-define",
                       "pam:tupletype=RGB_ALPHA", "-alpha", "on", pam}));
  return ReadPam(pam);
}

// Transparent pixels show no colour: only their alpha is compared.
std::vector<uint16_t> Visible(SamplePicture picture) {
  // Steps over whole RGBA pixels. The picture is a copy, so the caller's samples stay as they
  // were.
  for (std::size_t i = 0; i + 3 < picture.samples.size(); i += 4) {
    if (picture.samples[i + 3] == 0) picture.samples[i] = picture.samples[i + 1] = picture.samples[i + 2] = 0;
  }
  return picture.samples;
}

std::vector<std::array<uint8_t, 3>> Colours(int count) {
  std::vector<std::array<uint8_t, 3>> colours;
  for (int i = 0; i < count; ++i) {
    // The bytes wrap at 256, but 37 is odd, so red differs between any two entries of a table of
    // up to 256 colours and a mixed-up index is noticed.
    colours.push_back({static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11), static_cast<uint8_t>(i * 5 + 3)});
  }
  return colours;
}

GifFrame Frame(int32_t left, int32_t top, int32_t width, int32_t height, int colours, int transparent = -1,
               bool interlaced = false) {
  GifFrame frame{left, top, width, height, interlaced, transparent, Colours(colours), {}};
  for (int32_t y = 0; y < height; ++y) {
    // The remainder keeps each index inside the table: x = 2, y = 1 with 8 colours gives (6 + 7 +
    // 2) % 8 = 7. Indices are added from the top row down, also for an interlaced frame.
    for (int32_t x = 0; x < width; ++x) frame.indices.push_back(static_cast<uint8_t>((x * 3 + y * 7 + x * y) % colours));
  }
  return frame;
}

// The channels are the layout the reader is expected to choose, not something passed to the
// encoder.
struct GifCase {
  const char* name;
  int32_t screen_width, screen_height;
  GifFrame frame;
  bool global_table;
  PixelChannels channels;
};

void PrintTo(const GifCase& c, std::ostream* out) { *out << c.name; }

class GifPictures : public testing::TestWithParam<GifCase> {};

// The first frame on its screen is ImageMagick's, pixel for pixel with its alpha, also
// with a second frame after it, which is not shown.
TEST_P(GifPictures, FirstFrameIsThatOfImageMagick) {
  const GifCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.Path() + "/picture.gif";
  // Covers the whole screen, so a reader that went on to this frame would change pixels
  // everywhere.
  GifFrame second = Frame(0, 0, c.screen_width, c.screen_height, 2);
  WriteBytes(path, EncodeGif(c.screen_width, c.screen_height, {c.frame, second}, c.global_table));
  const auto source = Open(path);
  EXPECT_EQ(source->Width(), c.screen_width);
  EXPECT_EQ(source->Height(), c.screen_height);
  EXPECT_EQ(source->Layout().channels, c.channels);
  const SamplePicture rows = ReadAllRows(*source);
  const SamplePicture reference = MagickOf(path);
  ASSERT_EQ(reference.width, c.screen_width);
  // Visible walks the samples in fours, so a reference with another channel count must stop the
  // test here.
  ASSERT_EQ(reference.channels, 4);
  EXPECT_EQ(Visible(rows), Visible(reference));
}

// The frames past the screen have to be clipped: 20 + 25 = 45 columns on a screen of 30. The last
// case leaves a border around a frame that uses all 256 indices; none is free for the transparent
// border, so the rows become RGBA, while a frame of 8 colours inside its screen stays a palette
// picture.
INSTANTIATE_TEST_SUITE_P(
    Frames, GifPictures,
    testing::Values(GifCase{"WholeScreen", 37, 23, Frame(0, 0, 37, 23, 16), false, PixelChannels::kPalette},
                    GifCase{"GlobalTable", 20, 20, Frame(0, 0, 20, 20, 4), true, PixelChannels::kPalette},
                    GifCase{"Transparent", 30, 20, Frame(0, 0, 30, 20, 8, 3), false, PixelChannels::kPalette},
                    GifCase{"Interlaced", 19, 29, Frame(0, 0, 19, 29, 32, -1, true), false, PixelChannels::kPalette},
                    GifCase{"InsideTheScreen", 40, 30, Frame(5, 7, 20, 10, 8), false, PixelChannels::kPalette},
                    GifCase{"PastTheScreen", 30, 20, Frame(20, 12, 25, 15, 8, 1), false, PixelChannels::kPalette},
                    GifCase{"InterlacedPastTheScreen", 30, 20, Frame(3, 9, 25, 15, 8, -1, true), false,
                            PixelChannels::kPalette},
                    GifCase{"FullTableAroundAFrame", 30, 30, Frame(4, 4, 20, 20, 256), false, PixelChannels::kRgba}),
    testing::PrintToStringParamName());

// The transparent index is the palette's one entry at alpha 0; the rest are opaque, and
// the palette is the frame's table.
TEST(GifReader, PaletteHoldsTheTableWithItsTransparentEntry) {
  TempFolder folder;
  const std::string path = folder.Path() + "/sprite.gif";
  const GifFrame frame = Frame(0, 0, 8, 8, 4, 2);
  WriteBytes(path, EncodeGif(8, 8, {frame}));
  const auto source = Open(path);
  ASSERT_EQ(source->Layout().channels, PixelChannels::kPalette);
  const Palette& palette = *source->Layout().palette;
  // Stops the test on a wrong size, since the loop uses the same index in the frame's own four
  // colours.
  ASSERT_EQ(palette.size(), 4u);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    EXPECT_EQ(palette[i], (PaletteEntry{frame.colours[i][0], frame.colours[i][1], frame.colours[i][2],
                                        static_cast<uint8_t>(i == 2 ? 0 : 255)}));
  }
  // One byte an index, 8 rows of 8 with no padding, so the buffer can be compared directly with
  // the encoded indices.
  std::vector<uint8_t> rows(64);
  source->Read(0, 8, rows.data(), 8);
  EXPECT_EQ(rows, frame.indices);
}

// Index 3 in a frame whose table has 2 colours: refused, not read past the table.
TEST(GifReader, RefusesAnIndexPastTheColourTable) {
  TempFolder folder;
  const std::string path = folder.Path() + "/bad-index.gif";
  // Screen 2 x 1 with a global table of 2 colours; a frame of 2 x 1, LZW minimum code
  // size 2: clear (4), 0, 3, end (5), as 3-bit codes.
  WriteBytes(path, {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                    ',', 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0xC4, 0x0A, 0, ';'});
  // Stands outside the try block: the header and the table are in order, so opening has to succeed
  // and the error belongs to Read.
  const auto source = Open(path);
  std::vector<uint8_t> rows(2);
  try {
    // The second pixel is index 3, while a table of 2 colours has only 0 and 1.
    source->Read(0, 1, rows.data(), 2);
    FAIL() << "read";
  } catch (const EInvalidGraphic& error) {
    EXPECT_STREQ(error.what(), "Cannot decode GIF: pixel index 3 is past the 2 colours of its colour table");
  }
}

// A file cut short in its frame's codes says so.
TEST(GifReader, SaysAFileCutShortIsTruncated) {
  TempFolder folder;
  const std::string path = folder.Path() + "/short.gif";
  const std::vector<uint8_t> gif = EncodeGif(20, 20, {Frame(0, 0, 20, 20, 16)});
  // Half the file ends in the middle of the codes. Three bytes less drops the trailer, the block
  // terminator and the last byte of data, so a loss at the very end has to be noticed too.
  for (const std::size_t length : {gif.size() / 2, gif.size() - 3}) {
    WriteBytes(path, std::vector<uint8_t>(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(length)));
    try {
      // Opening is inside the try block because the error may come from there or from Read; both
      // are accepted.
      const auto source = Open(path);
      std::vector<uint8_t> rows(400);
      source->Read(0, 20, rows.data(), 20);
      // Unlike FAIL, this does not leave the function, so the second length is still tried.
      ADD_FAILURE() << "read " << length << " bytes";
    } catch (const EInvalidGraphic& error) {
      EXPECT_STREQ(error.what(), "Cannot decode GIF: the file is truncated") << length;
    }
  }
}

TEST(GifReader, IsTheGifKindsReader) {
  const PictureKind* kind = KindNamed("gif");
  ASSERT_NE(kind, nullptr);
  // Compares function pointers, which shows that a lookup by name ends at this very reader.
  EXPECT_EQ(kind->open_rows, &OpenGifRows);
  EXPECT_FALSE(kind->TakesFragments());
  // The kind takes no fragments itself, so pieces cut from a GIF are written as PNG.
  EXPECT_EQ(FragmentKindOf(*kind).name, "png");
  const std::vector<uint8_t> gif87 = {'G', 'I', 'F', '8', '7', 'a', 1, 0};
  EXPECT_TRUE(kind->sniff(gif87));
  // Four bytes are fewer than the six of the signature; the answer has to be no, without reading
  // past them.
  EXPECT_FALSE(kind->sniff(std::vector<uint8_t>{'G', 'I', 'F', '8'}));
}

}  // namespace
