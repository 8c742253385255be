/*
 * Encodes generated noise with the PNG writer and checks the result against what Qt, ImageMagick
 * and the matching reader decode from it. One group of parameterized tests cuts views out of BGR
 * pictures and sets the PNG file beside the BMP file of the same view. A second group builds a
 * view in a given pixel layout, writes it whole and in bands, and looks into the chunks as well as
 * at the decoded samples. The remaining tests cover refusals, an error thrown by the sink, a
 * missing folder and the replacing of a file.
 */
#include "platform/formats/png/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_writer.h"
#include "platform/formats/kinds.h"
#include "platform/formats/png/png_reader.h"
#include "platform/system/file_reader.h"
#include "support/external_tools.h"
#include "support/png_files.h"
#include "support/qt_reference_reader.h"
#include "support/temp_folder.h"
#include "support/whole_files.h"

using namespace mosaic;

namespace {

// A picture with every channel different and changing in both directions, with noise,
// so that every filter and every byte order mistake shows.
std::shared_ptr<PixelBuffer> Noisy(int32_t width, int32_t height) {
  auto pixels = PixelBuffer::Allocate(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The unsigned casts let the products wrap, where signed overflow would be undefined. Pixel
      // (0, 0) has hash 0 and becomes 1, 2, 3. Pixel (1, 0) has hash 73856093, whose remainders 3
      // (by 5) and 38 (by 61) make it 11, 2, 42.
      const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
      uint8_t* p = pixels->Row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 7 + 1 + hash % 5);
      p[1] = static_cast<uint8_t>(y * 13 + 2);
      p[2] = static_cast<uint8_t>(x + y + 3 + hash % 61);
    }
  }
  return pixels;
}

std::vector<uint8_t> EncodePng(const PixelView& pixels) {
  std::vector<uint8_t> bytes;
  // The sink may be called many times. Appending in call order rebuilds the file, and each piece
  // is copied before the call returns, so its memory need not last longer.
  EmitPng(pixels, [&](std::span<const uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); });
  return bytes;
}

// The pixels of `view` in a buffer of their own.
PixelBuffer CopyOf(const PixelView& view) {
  auto copy = PixelBuffer::Allocate(view.width, view.height);
  // Row by row, because a view into a larger picture steps by that picture's stride while the copy
  // has its own; one block copy would take in neighbouring pixels.
  for (int32_t y = 0; y < view.height; ++y) std::copy_n(view.Row(y), view.RowBytes(), copy->Row(y));
  return std::move(*copy);
}

struct Fragment {
  const char* name;
  int32_t picture_width, picture_height;  // the picture the fragment lies in
  int32_t x, y, width, height;
};

void PrintTo(const Fragment& fragment, std::ostream* out) { *out << fragment.name; }

class PngFragments : public testing::TestWithParam<Fragment> {};

// Qt's PNG reader, independent of libpng's writer, reads the file written from a view
// into a larger picture as exactly the pixels of the BMP file of the same view.
TEST_P(PngFragments, QtReadsThePixelsOfTheBmpFragment) {
  const Fragment& f = GetParam();
  const auto picture = Noisy(f.picture_width, f.picture_height);
  const PixelView view = PixelView::Of(*picture).Part(f.x, f.y, f.width, f.height);
  TempFolder folder;
  const std::string png = folder.Path() + "/1.png", bmp = folder.Path() + "/1.bmp";
  WritePngFile(view, png);
  WriteBmp24File(view, bmp);
  const std::vector<unsigned char> png_bytes = FileBytes(png);
  EXPECT_EQ(png_bytes, EncodePng(view));
  const QImage from_png = QtDecode(png_bytes, "png");
  const QImage from_bmp = QtDecode(FileBytes(bmp), "bmp");
  // Fatal, so that two failed decodings cannot pass for equal images below.
  ASSERT_FALSE(from_png.isNull());
  EXPECT_EQ(from_png, from_bmp);
  // The BMP comparison alone would miss a mistake both writers share, so the decoded PNG is also
  // held against the source pixels.
  EXPECT_EQ(CompareWithQt(from_png, CopyOf(view)), "");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"1.bmp", "1.png"}));
}

// The fragments sit at the edges of the arithmetic: a single pixel, rows of 7 × 3 = 21 bytes that
// BMP has to pad to 24, the last column (x 11 of 12) and the last row (y 8 of 9). LargeTile holds
// 400 × 200 × 3 = 240000 bytes of pixels.
INSTANTIATE_TEST_SUITE_P(Views, PngFragments,
                         testing::Values(Fragment{"OnePixel", 1, 1, 0, 0, 1, 1},
                                         Fragment{"WholeOddPicture", 7, 5, 0, 0, 7, 5},
                                         Fragment{"TileInsideAWiderPicture", 90, 40, 30, 20, 30, 20},
                                         Fragment{"OneColumn", 12, 9, 11, 0, 1, 9},
                                         Fragment{"OneRow", 12, 9, 0, 8, 12, 1},
                                         Fragment{"LargeTile", 1200, 400, 400, 200, 400, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngWriter, WritesTwentyFourBitRgbWithoutInterlace) {
  const auto picture = Noisy(5, 3);
  const std::vector<uint8_t> bytes = EncodePng(PixelView::Of(*picture));
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 8 bytes of signature and 25 of IHDR (length 4, type 4, data 13, CRC 4) make 33. Fatal, because
  // the comparisons below read the first 29 bytes without a bound of their own.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), bytes.begin()));
  // IHDR: width 5, height 3, depth 8, colour type 2 (RGB), deflate, filter 0, no interlace.
  const std::vector<uint8_t> header = {'I', 'H', 'D', 'R', 0, 0, 0, 5, 0, 0, 0, 3, 8, 2, 0, 0, 0};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin() + 12));
}

TEST(PngWriter, AnEmptyPictureIsRefusedAndLeavesNoFile) {
  TempFolder folder;
  const PixelView empty{nullptr, 0, 0, 0};
  try {
    WritePngFile(empty, folder.Path() + "/1.png");
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_STREQ(e.what(), "Cannot encode PNG: a picture of 0 × 0 pixels has no pixels to write");
  }
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(PngWriter, TheSinksErrorReachesTheCaller) {
  const auto picture = Noisy(64, 64);
  int pieces = 0;
  // Throws on the second piece, when output has already begun, and the exception has to arrive
  // with its own type. The picture must be large enough to give two pieces, or nothing would be
  // thrown.
  EXPECT_THROW(EmitPng(PixelView::Of(*picture),
                       [&](std::span<const uint8_t>) {
                         if (++pieces == 2) throw std::length_error("sink full");
                       }),
               std::length_error);
  // Still 2: the encoder must not call the sink again once it has thrown.
  EXPECT_EQ(pieces, 2);
}

TEST(PngWriter, AFileInAMissingFolderRaisesAFileCreationError) {
  TempFolder folder;
  const auto picture = Noisy(4, 4);
  EXPECT_THROW(WritePngFile(PixelView::Of(*picture), folder.Path() + "/missing/1.png"), EFCreateError);
  EXPECT_TRUE(folder.Entries().empty());
}

TEST(PngWriter, ReplacesAnOlderFileWhole) {
  TempFolder folder;
  const std::string path = folder.Path() + "/1.png";
  WriteTextFile(path, "an older file");
  const auto picture = Noisy(9, 4);
  WritePngFile(PixelView::Of(*picture), path);
  EXPECT_EQ(CompareWithQt(QtDecode(FileBytes(path), "png"), *picture), "");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"1.png"});
}

// Every layout mosaic-cut's pictures come in, written as the PNG file of its own colour
// type and depth.
struct LayoutCase {
  const char* name;
  PixelChannels channels;
  // Bits of a sample in memory. A palette's indices take a whole byte each here, even where the
  // file packs them into 1, 2 or 4 bits.
  uint8_t bits;
  int palette_entries;  // for kPalette
  bool palette_alpha;   // some entries not opaque
  int colour_type;      // the IHDR's
  int bit_depth;        // the IHDR's
  bool profile;         // an ICC profile with the view
  const char* magick;   // ImageMagick's reading of the file: "%[channels] %z"
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

PixelLayout LayoutOf(const LayoutCase& c) {
  PixelLayout layout{c.channels, c.bits, nullptr};
  if (c.channels == PixelChannels::kPalette) {
    auto palette = std::make_shared<Palette>();
    for (int i = 0; i < c.palette_entries; ++i) {
      // Entry 0 becomes 11, 22, 33 with alpha 44, entry 1 becomes 162, 173, 184. Entries with i %
      // 3 == 1 stay opaque too, so in the larger palettes tRNS has to list opaque entries that lie
      // before a transparent one.
      const auto byte = [i](int salt) { return static_cast<uint8_t>((i * 37 + salt) * 11 % 256); };
      // The last entry stays opaque, so tRNS ends before the palette does.
      const bool see_through = c.palette_alpha && i + 1 < c.palette_entries && i % 3 != 1;
      palette->push_back({byte(1), byte(2), byte(3), see_through ? byte(4) : uint8_t{255}});
    }
    layout.palette = std::move(palette);
  }
  return layout;
}

// Noise over the whole range of every sample (and every index of the palette).
std::vector<uint8_t> NoiseIn(const PixelLayout& layout, int32_t width, int32_t height) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * layout.BytesPerPixel());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t hash = static_cast<uint32_t>(i) * 2654435761u;
    // An index past the palette would make the picture invalid, hence the remainder. Byte 1 has
    // hash 2654435761: as a sample it is 158, the hash's top byte; as an index into 3 entries it
    // is 324027 % 3 = 0.
    pixels[i] = layout.channels == PixelChannels::kPalette ? static_cast<uint8_t>((hash >> 13) % layout.palette->size())
                                                           : static_cast<uint8_t>(hash >> 24);
  }
  return pixels;
}

class PngLayouts : public testing::TestWithParam<LayoutCase> {};

// The file holds the layout's colour type, depth, palette and tRNS; ImageMagick reads
// the very samples back, and so does the reader, in the same layout.
TEST_P(PngLayouts, KeepEverySampleInTheColourTypeOfTheLayout) {
  const LayoutCase& c = GetParam();
  const PixelLayout layout = LayoutOf(c);
  constexpr int32_t kWidth = 29, kHeight = 11;
  const std::vector<uint8_t> pixels = NoiseIn(layout, kWidth, kHeight);
  // The profile's colour space has to match the file's. PNG_COLOR_MASK_COLOR is set in the RGB,
  // RGBA and palette types and clear in the two grey ones.
  const std::vector<uint8_t> icc = MinimalIccProfile(c.colour_type & PNG_COLOR_MASK_COLOR ? "RGB " : "GRAY", 5);
  const PixelView view{pixels.data(), kWidth * layout.BytesPerPixel(), kWidth, kHeight,
                       &layout,       c.profile ? &icc : nullptr};
  TempFolder folder;
  const std::string path = folder.Path() + "/1.png";
  WritePngFile(view, path);
  const std::vector<uint8_t> file = ReadWholeFile(path);

  const PngChunk ihdr = PngChunkNamed(file, "IHDR");
  // The chunk's offset is where its length field starts, so its data begins 8 bytes later. In
  // IHDR's data the depth is byte 8, after two 4-byte sizes, the colour type byte 9 and the
  // interlace method byte 12.
  EXPECT_EQ(file[ihdr.offset + 8 + 8], c.bit_depth);
  EXPECT_EQ(file[ihdr.offset + 8 + 9], c.colour_type);
  EXPECT_EQ(file[ihdr.offset + 8 + 12], 0) << "interlaced";
  if (c.channels == PixelChannels::kPalette) {
    const PngChunk plte = PngChunkNamed(file, "PLTE");
    ASSERT_EQ(plte.length, 3u * layout.palette->size());
    std::size_t alphas = 0;
    for (std::size_t i = 0; i < layout.palette->size(); ++i) {
      const PaletteEntry& entry = (*layout.palette)[i];
      const uint8_t* rgb = &file[plte.offset + 8 + 3 * i];
      EXPECT_EQ((std::vector<uint8_t>{rgb[0], rgb[1], rgb[2]}),
                (std::vector<uint8_t>{entry.red, entry.green, entry.blue}));
      // Ends as one past the last entry that is not opaque. That is the shortest tRNS possible, as
      // PNG takes the entries beyond it as opaque. PaletteOf3WithAlpha has the alphas 44, 255, 255
      // and so gives 1.
      if (entry.alpha != 255) alphas = i + 1;
    }
    const std::vector<PngChunk> chunks = PngChunks(file);
    const bool has_trns = std::any_of(chunks.begin(), chunks.end(), [](const PngChunk& k) { return k.type == "tRNS"; });
    EXPECT_EQ(has_trns, alphas > 0);
    if (has_trns) {
      EXPECT_EQ(PngChunkNamed(file, "tRNS").length, alphas);
    }
  }

  const std::vector<uint16_t> reference = ImageMagickRgba16(path);
  ASSERT_FALSE(reference.empty()) << "ImageMagick's convert did not decode " << path;
  EXPECT_EQ(FirstRgbaDifference(AsRgba16(pixels, layout), reference, kWidth), "");
  const std::string told = folder.Path() + "/identify.txt";
  ASSERT_TRUE(RunTool({"convert", path, "-format", "%[channels] %z", "info:" + told}));
  const std::vector<uint8_t> identified = ReadWholeFile(told);
  EXPECT_EQ(std::string(identified.begin(), identified.end()), c.magick);

  const std::unique_ptr<RowSource> read = OpenPngRows(std::make_unique<FileReader>(path));
  // The windows' blue, green, red pixels come back as an RGB file's.
  std::vector<uint8_t> want = pixels;
  // A pixel 1, 2, 3 in blue, green, red order has to come back as 3, 2, 1. Both orders take 3
  // bytes, so the buffer size below still fits.
  if (layout.IsBgr8()) {
    for (std::size_t i = 0; i < want.size(); i += 3) std::swap(want[i], want[i + 2]);
  }
  EXPECT_TRUE(read->Layout() == (layout.IsBgr8() ? PixelLayout{PixelChannels::kRgb, 8, nullptr} : layout));
  std::vector<uint8_t> rows(pixels.size());
  read->Read(0, kHeight, rows.data(), kWidth * read->Layout().BytesPerPixel());
  EXPECT_EQ(rows, want);
  EXPECT_EQ(read->ColourProfile(), c.profile ? icc : std::vector<uint8_t>{});
  if (c.profile) {
    // ImageMagick's copy of the profile, as it found it in the file.
    const std::string extracted = folder.Path() + "/profile.icc";
    ASSERT_TRUE(RunTool({"convert", path, extracted}));
    EXPECT_EQ(ReadWholeFile(extracted), icc);
  }
}

// Written in bands of uneven heights, the same file as written whole.
TEST_P(PngLayouts, InBandsAreTheFileWrittenWhole) {
  const LayoutCase& c = GetParam();
  const PixelLayout layout = LayoutOf(c);
  constexpr int32_t kWidth = 23, kHeight = 17;
  const std::vector<uint8_t> pixels = NoiseIn(layout, kWidth, kHeight);
  const std::vector<uint8_t> icc = MinimalIccProfile(c.colour_type & PNG_COLOR_MASK_COLOR ? "RGB " : "GRAY", 9);
  const PixelView view{pixels.data(), kWidth * layout.BytesPerPixel(), kWidth, kHeight,
                       &layout,       c.profile ? &icc : nullptr};
  TempFolder folder;
  WritePngFile(view, folder.Path() + "/whole.png");
  {
    const std::unique_ptr<FileInBands> file = kPngInBands.open(folder.Path() + "/banded.png", kWidth, kHeight);
    int32_t top = 0;
    // 1 + 9 + 7 rows make the 17 of kHeight. The bands follow each other from the top without a
    // gap, and equal bytes at the end mean that filters and compression may not depend on where a
    // band stops.
    for (const int32_t rows : {1, 9, 7}) {
      file->WriteBand(view.Part(0, top, kWidth, rows), top);
      file->Park();
      top += rows;
    }
    // Comes after the last row. The enclosing block then destroys the file object before
    // banded.png is read.
    file->Commit();
  }
  EXPECT_EQ(ReadWholeFile(folder.Path() + "/banded.png"), ReadWholeFile(folder.Path() + "/whole.png"));
}

// The palette sizes lie on both sides of a change in depth: 2 entries fit 1 bit, 3 need 2, 16 just
// fit 4 and 17 need 8. ImageMagick still reports 8 for them, the depth of a palette's colours. The
// test names come from the cases, so these have to be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    EveryLayout, PngLayouts,
    testing::Values(
        LayoutCase{"Bgr8", PixelChannels::kBgr, 8, 0, false, PNG_COLOR_TYPE_RGB, 8, false, "srgb 8"},
        LayoutCase{"Grey8", PixelChannels::kGrey, 8, 0, false, PNG_COLOR_TYPE_GRAY, 8, false, "gray 8"},
        LayoutCase{"Grey16", PixelChannels::kGrey, 16, 0, false, PNG_COLOR_TYPE_GRAY, 16, true, "gray 16"},
        LayoutCase{"GreyAlpha8", PixelChannels::kGreyAlpha, 8, 0, false, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false,
                   "graya 8"},
        LayoutCase{"GreyAlpha16", PixelChannels::kGreyAlpha, 16, 0, false, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false,
                   "graya 16"},
        LayoutCase{"Rgb8", PixelChannels::kRgb, 8, 0, false, PNG_COLOR_TYPE_RGB, 8, true, "srgb 8"},
        LayoutCase{"Rgb16", PixelChannels::kRgb, 16, 0, false, PNG_COLOR_TYPE_RGB, 16, false, "srgb 16"},
        LayoutCase{"Rgba8", PixelChannels::kRgba, 8, 0, false, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, "srgba 8"},
        LayoutCase{"Rgba16", PixelChannels::kRgba, 16, 0, false, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, "srgba 16"},
        LayoutCase{"PaletteOf2", PixelChannels::kPalette, 8, 2, false, PNG_COLOR_TYPE_PALETTE, 1, false, "srgb 8"},
        LayoutCase{"PaletteOf3WithAlpha", PixelChannels::kPalette, 8, 3, true, PNG_COLOR_TYPE_PALETTE, 2, false,
                   "srgba 8"},
        LayoutCase{"PaletteOf16WithAlpha", PixelChannels::kPalette, 8, 16, true, PNG_COLOR_TYPE_PALETTE, 4, true,
                   "srgba 8"},
        LayoutCase{"PaletteOf17", PixelChannels::kPalette, 8, 17, false, PNG_COLOR_TYPE_PALETTE, 8, false, "srgb 8"},
        LayoutCase{"PaletteOf256WithAlpha", PixelChannels::kPalette, 8, 256, true, PNG_COLOR_TYPE_PALETTE, 8, false,
                   "srgba 8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngWriter, APaletteOfNoEntriesIsRefused) {
  const PixelLayout layout{PixelChannels::kPalette, 8, std::make_shared<Palette>()};
  const std::vector<uint8_t> pixels(4);
  const PixelView view{pixels.data(), 2, 2, 2, &layout};
  try {
    EmitPng(view, [](std::span<const uint8_t>) {});
    ADD_FAILURE() << "written";
  } catch (const EFCreateError& e) {
    EXPECT_STREQ(e.what(), "Cannot encode PNG: a palette of 0 entries, where PNG holds 1 to 256");
  }
}

TEST(PngWriter, HoldsEveryLayout) {
  for (const PixelChannels channels : {PixelChannels::kBgr, PixelChannels::kGrey, PixelChannels::kGreyAlpha,
                                       PixelChannels::kRgb, PixelChannels::kRgba, PixelChannels::kPalette}) {
    for (const uint8_t bits : {uint8_t{8}, uint8_t{16}}) {
      if (channels == PixelChannels::kPalette && bits == 16) continue;
      // Palette layouts are asked about with a null palette, so Holds has to answer from channels
      // and bits.
      EXPECT_TRUE(KindNamed("png")->Holds(PixelLayout{channels, bits, nullptr}));
    }
  }
}

}  // namespace
