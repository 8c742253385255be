/*
 * Writes TIFF files from recipes, opens them through OpenTiffPage, reads their rows in bands and
 * compares these with a decoding made without the reader. Both sides are first brought to 16-bit
 * big-endian RGBA, so one comparison serves grey, colour, palette and alpha rows alike. The
 * expected samples come from ImageMagick, rounded where the rows hold 8 bits, or are computed from
 * the recipe where alpha is premultiplied. Further tests cover page choice, orientation and
 * profile, reading on several threads, refused or shortened files, and signatures.
 */
#include "platform/formats/tiff/tiff_reader.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/system/file_reader.h"
#include "support/external_tools.h"
#include "support/temp_folder.h"
#include "support/tiff_files.h"

using namespace mosaic;

namespace {

// The rows of `source` as 16-bit RGBA, big-endian, as ImageMagick's
// "-depth 16 -endian MSB rgba:" writes them: grey spread over red, green and blue,
// palette indices looked up, 8-bit samples times 257, opaque where there is no alpha.
std::vector<uint8_t> AsRgba16(const RowSource& source, const std::vector<uint8_t>& rows) {
  const PixelLayout& layout = source.Layout();
  std::vector<uint8_t> out;
  const std::size_t pixels = static_cast<std::size_t>(source.Width()) * static_cast<std::size_t>(source.Height());
  out.reserve(pixels * 8);
  const std::size_t sample_bytes = layout.bits / 8;
  const auto sample = [&](std::size_t pixel, int s) -> uint32_t {
    // Rows are taken as packed: the offset is counted from pixel and sample alone, with no stride.
    // In 16-bit RGB, sample 1 of pixel 2 lies at (2 × 3 + 1) × 2 = 14.
    const uint8_t* at = rows.data() + (pixel * static_cast<std::size_t>(layout.SampleCount()) + static_cast<std::size_t>(s)) * sample_bytes;
    // Times 257 repeats the byte in both halves: 0x12 becomes 0x1212 and 255 becomes 65535, so
    // full stays full.
    if (layout.bits == 8) return *at * 257u;
    uint16_t value;
    // memcpy reads the sample in the machine's own byte order, which is how the reader has to give
    // it, and needs no alignment.
    std::memcpy(&value, at, 2);
    return value;
  };
  const auto put = [&](uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
  };
  for (std::size_t p = 0; p < pixels; ++p) {
    switch (layout.channels) {
      case PixelChannels::kGrey:
        for (int i = 0; i < 3; ++i) put(sample(p, 0));
        put(65535);
        break;
      case PixelChannels::kGreyAlpha:
        for (int i = 0; i < 3; ++i) put(sample(p, 0));
        put(sample(p, 1));
        break;
      case PixelChannels::kRgb:
        for (int i = 0; i < 3; ++i) put(sample(p, i));
        put(65535);
        break;
      case PixelChannels::kRgba:
        for (int i = 0; i < 4; ++i) put(sample(p, i));
        break;
      case PixelChannels::kPalette: {
        const PaletteEntry& entry = layout.palette->at(rows[p]);
        put(entry.red * 257u);
        put(entry.green * 257u);
        put(entry.blue * 257u);
        put(entry.alpha * 257u);
        break;
      }
      case PixelChannels::kBgr:
        ADD_FAILURE() << "a TIFF reader gave BGR rows";
        return out;
    }
  }
  return out;
}

// ImageMagick's decoding of `path` (page `page`, from 0).
std::vector<uint8_t> MagickRgba16(const std::string& path, int page, const std::string& folder) {
  // The page counts from 0 here but from 1 in Open, so Open's page 2 is page 1 here. A later call
  // in the same folder overwrites this file, by which time its bytes are in memory.
  const std::string out = folder + "/magick.rgba";
  EXPECT_TRUE(RunTool({"convert", path + "[" + std::to_string(page) + "]", "-depth", "16", "-endian", "MSB", "rgba:" + out}));
  const std::vector<unsigned char> bytes = FileBytes(out);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Every row of `source`, read in bands of `band` rows; a source read in any order is
// read from its last band to its first.
std::vector<uint8_t> ReadAll(RowSource& source, int32_t band) {
  const std::size_t stride = source.Stride();
  std::vector<uint8_t> rows(stride * static_cast<std::size_t>(source.Height()));
  std::vector<int32_t> tops;
  // Needs a band above 0, or the loop would not end. 20 rows in bands of 7 give the tops 0, 7 and
  // 14, and the last band stops at 20.
  for (int32_t top = 0; top < source.Height(); top += band) tops.push_back(top);
  // Going backwards shows up a source that claims any order but leans on the band before. A source
  // without that claim has to be read from the top.
  if (source.AnyOrder()) std::reverse(tops.begin(), tops.end());
  for (const int32_t top : tops) {
    source.Read(top, std::min(top + band, source.Height()), rows.data() + stride * static_cast<std::size_t>(top), stride);
  }
  return rows;
}

// The source is handed ownership of the file reader, so the caller has only the source to keep.
// Pages count from 1.
std::unique_ptr<RowSource> Open(const std::string& path, int32_t page = 1) {
  return OpenTiffPage(std::make_unique<FileReader>(path), page);
}

// A 16-bit colour map of `entries` entries with every sample different.
std::vector<uint16_t> ColourMap(std::size_t entries, bool eight_bit_values) {
  // TIFF stores all the reds, then all the greens, then all the blues, so a 4-bit palette takes 3
  // × 16 = 48 values.
  std::vector<uint16_t> map(3 * entries);
  for (std::size_t i = 0; i < map.size(); ++i) {
    // 7919 is odd, so no value repeats within 65536 steps, far more than the 768 an 8-bit map
    // takes. The values start 13, 7932; reduced to 8 bits these are 13, 252.
    const auto value = static_cast<uint16_t>((i * 7919u + 13u) % 65536u);
    map[i] = eight_bit_values ? static_cast<uint16_t>(value % 256u) : value;
  }
  return map;
}

// Where two decodings part, for a failure's message: "same" or the first sample that
// differs (16-bit samples, index from 0) and how many do.
std::string Difference(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs) {
  if (ours.size() != theirs.size()) return std::to_string(ours.size()) + " bytes against " + std::to_string(theirs.size());
  std::size_t first = ours.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < ours.size(); i += 2) {
    if (ours[i] == theirs[i] && ours[i + 1] == theirs[i + 1]) continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return "same";
  // Four samples make a pixel, so sample 9 is the green of pixel 2. The bytes are put together
  // high byte first, as AsRgba16 wrote them.
  return "sample " + std::to_string(first / 2) + ": " + std::to_string(ours[first] << 8 | ours[first + 1]) + " against " +
         std::to_string(theirs[first] << 8 | theirs[first + 1]) + ", " + std::to_string(count) + " samples differ";
}

// Colour samples no larger than their alpha, as a premultiplying writer leaves them.
void Premultiply(TiffPageRecipe& page) {
  // Works in place, on samples already generated and before the file is written. Alpha is the last
  // sample and stays as it is, so the colours can be scaled by it one after another.
  const std::size_t pixels = static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height);
  const int alpha = page.samples - 1;
  for (std::size_t p = 0; p < pixels; ++p) {
    for (int s = 0; s < alpha; ++s) {
      if (page.bits == 8) {
        uint8_t* pixel = page.pixels.data() + p * page.samples;
        // Adding 127 rounds to the nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        pixel[s] = static_cast<uint8_t>((pixel[s] * pixel[alpha] + 127) / 255);
      } else {
        uint16_t pixel[4];
        std::memcpy(pixel, page.pixels.data() + 2 * p * page.samples, 2u * page.samples);
        // uint32_t is needed: 65535 × 65535 + 32767 = 4294868992 just fits it, while the int that
        // uint16_t is promoted to would overflow.
        pixel[s] = static_cast<uint16_t>((uint32_t{pixel[s]} * pixel[alpha] + 32767) / 65535);
        std::memcpy(page.pixels.data() + 2 * p * page.samples, pixel, 2u * page.samples);
      }
    }
  }
}

// The straight colours of a premultiplied page as 16-bit RGBA, big-endian: each
// colour sample times the largest sample over alpha, rounded half up (0 where alpha
// is). ImageMagick divides in floating point and rounds a few halves down instead.
std::vector<uint8_t> Unpremultiplied(const TiffPageRecipe& page) {
  std::vector<uint8_t> out;
  const uint32_t most = page.bits == 8 ? 255 : 65535;
  const std::size_t pixels = static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height);
  const auto sample = [&](std::size_t p, int s) -> uint32_t {
    const std::size_t index = p * page.samples + static_cast<std::size_t>(s);
    if (page.bits == 8) return page.pixels[index];
    uint16_t value;
    std::memcpy(&value, page.pixels.data() + 2 * index, 2);
    return value;
  };
  const auto put = [&](uint32_t value) {
    if (most == 255) value *= 257;
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
  };
  for (std::size_t p = 0; p < pixels; ++p) {
    const int alpha_at = page.samples - 1;
    const uint32_t alpha = sample(p, alpha_at);
    for (int s = 0; s < 3; ++s) {
      const uint32_t colour = sample(p, alpha_at == 1 ? 0 : s);
      // Half of alpha is added to round: colour 100 at alpha 128 gives (25500 + 64) / 128 = 199,
      // so the 200 that Premultiply started from is not fully recovered. An alpha of 0 is kept
      // away from the division, and min caps a colour larger than its alpha.
      put(alpha == 0 ? 0 : std::min(most, (colour * most + alpha / 2) / alpha));
    }
    put(alpha);
  }
  return out;
}

struct ReaderCase {
  const char* name;
  // Changes the default recipes in place: size, samples, compression, tiling. The pixels are
  // filled in afterwards, because their number follows from these settings.
  std::function<void(TiffFileRecipe&, TiffPageRecipe&)> make;
  // The layout the reader should give, which can differ from the file's own: Grey1MinIsWhite has
  // 1-bit samples but 8-bit rows, and Cmyk8 comes out as RGB.
  PixelChannels channels;
  int bits;
  friend void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }
};

// 16-bit samples rounded to 8 bits and widened again: ImageMagick's decoding at the
// rows' depth. It computes in 16 bits what 8-bit rows round: a 16-bit colour map (the
// layout's palette entries hold 8 bits), CMYK made RGB, premultiplied alpha divided out.
std::vector<uint8_t> RoundedTo8Bits(std::vector<uint8_t> samples) {
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    const unsigned value = (samples[i] << 8 | samples[i + 1]);
    // The nearest multiple of 257: 1000 gives 1128 / 257 = 4 and so becomes 1028. Samples that are
    // already multiples stay unchanged, so exact 8-bit decodings pass through untouched.
    const unsigned rounded = (value + 128) / 257 * 257;
    samples[i] = static_cast<uint8_t>(rounded >> 8);
    samples[i + 1] = static_cast<uint8_t>(rounded);
  }
  return samples;
}

void Rgb(TiffPageRecipe& page, uint16_t bits) {
  page.photometric = PHOTOMETRIC_RGB;
  page.bits = bits;
  page.samples = 3;
}
void Rgba(TiffPageRecipe& page, uint16_t bits, uint16_t extra) {
  Rgb(page, bits);
  page.samples = 4;
  page.extra = extra;
}
void Grey(TiffPageRecipe& page, uint16_t bits, uint16_t photometric = PHOTOMETRIC_MINISBLACK) {
  page.photometric = photometric;
  page.bits = bits;
  page.samples = 1;
}
void Palette(TiffPageRecipe& page, uint16_t bits, bool eight_bit_values) {
  Grey(page, bits, PHOTOMETRIC_PALETTE);
  page.colour_map = ColourMap(std::size_t{1} << bits, eight_bit_values);
}
void Tiles(TiffPageRecipe& page, uint32_t size = 16) {
  page.tiled = true;
  page.tile_width = size;
  page.tile_height = size;
}

// The cases combine sample types with compression, strips or tiles, byte order, separate planes
// and BigTIFF. Widths 23 and 21 at 4 bits end a row in the middle of a byte. JpegYcbcrStrips has
// 36 rows in strips of 16, so its last strip holds 4, and JpegYcbcrTiles lays 32-pixel tiles over
// 70 × 40, so the right and bottom tiles reach past the picture. RgbOneLargeStrip puts 1600 × 1000
// × 6 = 9600000 bytes into one strip.
const ReaderCase kCases[] = {
    {"Rgb8Strips", [](TiffFileRecipe&, TiffPageRecipe& p) { Rgb(p, 8); }, PixelChannels::kRgb, 8},
    {"Rgb16Deflate", [](TiffFileRecipe&, TiffPageRecipe& p) { Rgb(p, 16); p.compression = COMPRESSION_ADOBE_DEFLATE; },
     PixelChannels::kRgb, 16},
    {"Rgb16LzwTilesBigEndian",
     [](TiffFileRecipe& f, TiffPageRecipe& p) { Rgb(p, 16); p.compression = COMPRESSION_LZW; Tiles(p); f.big_endian = true; },
     PixelChannels::kRgb, 16},
    {"Rgb8PackBitsTiles", [](TiffFileRecipe&, TiffPageRecipe& p) { Rgb(p, 8); p.compression = COMPRESSION_PACKBITS; Tiles(p); },
     PixelChannels::kRgb, 8},
    {"Rgba8Straight", [](TiffFileRecipe&, TiffPageRecipe& p) { Rgba(p, 8, EXTRASAMPLE_UNASSALPHA); p.compression = COMPRESSION_PACKBITS; },
     PixelChannels::kRgba, 8},
    {"Rgba16StraightTiles",
     [](TiffFileRecipe&, TiffPageRecipe& p) { Rgba(p, 16, EXTRASAMPLE_UNASSALPHA); p.compression = COMPRESSION_ADOBE_DEFLATE; Tiles(p); },
     PixelChannels::kRgba, 16},
    {"Grey8Lzw", [](TiffFileRecipe&, TiffPageRecipe& p) { Grey(p, 8); p.compression = COMPRESSION_LZW; }, PixelChannels::kGrey, 8},
    {"Grey16Tiles", [](TiffFileRecipe&, TiffPageRecipe& p) { Grey(p, 16); Tiles(p); }, PixelChannels::kGrey, 16},
    {"Grey8MinIsWhite", [](TiffFileRecipe&, TiffPageRecipe& p) { Grey(p, 8, PHOTOMETRIC_MINISWHITE); }, PixelChannels::kGrey, 8},
    {"Grey16MinIsWhiteDeflate",
     [](TiffFileRecipe&, TiffPageRecipe& p) { Grey(p, 16, PHOTOMETRIC_MINISWHITE); p.compression = COMPRESSION_ADOBE_DEFLATE; },
     PixelChannels::kGrey, 16},
    {"Grey1MinIsWhite", [](TiffFileRecipe&, TiffPageRecipe& p) { Grey(p, 1, PHOTOMETRIC_MINISWHITE); p.compression = COMPRESSION_PACKBITS; },
     PixelChannels::kGrey, 8},
    {"Grey4", [](TiffFileRecipe&, TiffPageRecipe& p) { Grey(p, 4); p.width = 23; }, PixelChannels::kGrey, 8},
    {"GreyAlpha8Tiles", [](TiffFileRecipe&, TiffPageRecipe& p) { Grey(p, 8); p.samples = 2; p.extra = EXTRASAMPLE_UNASSALPHA; Tiles(p); },
     PixelChannels::kGreyAlpha, 8},
    {"GreyAlpha16", [](TiffFileRecipe&, TiffPageRecipe& p) { Grey(p, 16); p.samples = 2; p.extra = EXTRASAMPLE_UNASSALPHA; },
     PixelChannels::kGreyAlpha, 16},
    {"Palette8", [](TiffFileRecipe&, TiffPageRecipe& p) { Palette(p, 8, false); p.compression = COMPRESSION_LZW; },
     PixelChannels::kPalette, 8},
    {"Palette8EightBitMap", [](TiffFileRecipe&, TiffPageRecipe& p) { Palette(p, 8, true); }, PixelChannels::kPalette, 8},
    {"Palette4", [](TiffFileRecipe&, TiffPageRecipe& p) { Palette(p, 4, false); p.width = 21; }, PixelChannels::kPalette, 8},
    {"Palette8Tiles", [](TiffFileRecipe&, TiffPageRecipe& p) { Palette(p, 8, false); Tiles(p); }, PixelChannels::kPalette, 8},
    {"JpegYcbcrStrips",
     [](TiffFileRecipe&, TiffPageRecipe& p) { Rgb(p, 8); p.photometric = PHOTOMETRIC_YCBCR; p.compression = COMPRESSION_JPEG; p.rows_per_strip = 16; p.width = 40; p.height = 36; },
     PixelChannels::kRgb, 8},
    {"JpegYcbcrTiles",
     [](TiffFileRecipe&, TiffPageRecipe& p) { Rgb(p, 8); p.photometric = PHOTOMETRIC_YCBCR; p.compression = COMPRESSION_JPEG; Tiles(p, 32); p.width = 70; p.height = 40; },
     PixelChannels::kRgb, 8},
    {"JpegRgb", [](TiffFileRecipe&, TiffPageRecipe& p) { Rgb(p, 8); p.compression = COMPRESSION_JPEG; p.rows_per_strip = 8; },
     PixelChannels::kRgb, 8},
    {"JpegGrey", [](TiffFileRecipe&, TiffPageRecipe& p) { Grey(p, 8); p.compression = COMPRESSION_JPEG; p.rows_per_strip = 8; },
     PixelChannels::kGrey, 8},
    {"Cmyk8", [](TiffFileRecipe&, TiffPageRecipe& p) { p.photometric = PHOTOMETRIC_SEPARATED; p.samples = 4; },
     PixelChannels::kRgb, 8},
    {"Cmyk16Tiles", [](TiffFileRecipe&, TiffPageRecipe& p) { p.photometric = PHOTOMETRIC_SEPARATED; p.samples = 4; p.bits = 16; Tiles(p); },
     PixelChannels::kRgb, 16},
    {"Rgba8Associated", [](TiffFileRecipe&, TiffPageRecipe& p) { Rgba(p, 8, EXTRASAMPLE_ASSOCALPHA); },
     PixelChannels::kRgba, 8},
    {"Rgba16AssociatedTiles", [](TiffFileRecipe&, TiffPageRecipe& p) { Rgba(p, 16, EXTRASAMPLE_ASSOCALPHA); Tiles(p); },
     PixelChannels::kRgba, 16},
    {"GreyAlpha8Associated", [](TiffFileRecipe&, TiffPageRecipe& p) { Grey(p, 8); p.samples = 2; p.extra = EXTRASAMPLE_ASSOCALPHA; },
     PixelChannels::kGreyAlpha, 8},
    {"Rgb8Planes", [](TiffFileRecipe&, TiffPageRecipe& p) { Rgb(p, 8); p.planes = true; p.compression = COMPRESSION_LZW; },
     PixelChannels::kRgb, 8},
    {"Rgba16PlanesTiles",
     [](TiffFileRecipe&, TiffPageRecipe& p) { Rgba(p, 16, EXTRASAMPLE_UNASSALPHA); p.planes = true; Tiles(p); },
     PixelChannels::kRgba, 16},
    {"BigTiffRgb16Tiles",
     [](TiffFileRecipe& f, TiffPageRecipe& p) { Rgb(p, 16); p.compression = COMPRESSION_ADOBE_DEFLATE; Tiles(p); f.big = true; },
     PixelChannels::kRgb, 16},
    {"BigTiffBigEndianGrey8",
     [](TiffFileRecipe& f, TiffPageRecipe& p) { Grey(p, 8); f.big = true; f.big_endian = true; }, PixelChannels::kGrey, 8},
    {"RgbOneLargeStrip",
     [](TiffFileRecipe&, TiffPageRecipe& p) { Rgb(p, 16); p.width = 1600; p.height = 1000; p.rows_per_strip = 1000; p.compression = COMPRESSION_ADOBE_DEFLATE; },
     PixelChannels::kRgb, 16},
};

class TiffReaderCases : public testing::TestWithParam<ReaderCase> {};

TEST_P(TiffReaderCases, RowsAreTheIndependentDecoding) {
  const ReaderCase& c = GetParam();
  TempFolder folder;
  TiffFileRecipe file;
  TiffPageRecipe page;
  c.make(file, page);
  // The order matters: make fixes the shape, TestSamples fills it, and Premultiply changes the
  // samples before they reach the file.
  page.pixels = TestSamples(page);
  if (page.extra == EXTRASAMPLE_ASSOCALPHA) Premultiply(page);
  file.pages.push_back(page);
  const std::string path = folder.Path() + "/picture.tif";
  WriteTestTiff(path, file);

  const std::unique_ptr<RowSource> source = Open(path);
  ASSERT_EQ(source->Width(), page.width);
  ASSERT_EQ(source->Height(), page.height);
  EXPECT_EQ(source->Layout().channels, c.channels);
  EXPECT_EQ(source->Layout().bits, c.bits);
  // A source may give up reading in any order only where a strip is larger than 8 MiB (8388608
  // bytes), counted at the 6 bytes of a 16-bit RGB pixel. RgbOneLargeStrip, with 9600000, may do
  // so.
  EXPECT_TRUE(source->AnyOrder() || page.rows_per_strip * page.width * 6 > (8u << 20));
  EXPECT_GT(source->ReadBytes(), 0);
  std::vector<uint8_t> expected = MagickRgba16(path, 0, folder.Path());
  if (c.bits == 8) expected = RoundedTo8Bits(std::move(expected));
  if (page.extra == EXTRASAMPLE_ASSOCALPHA) expected = Unpremultiplied(page);
  // 7 cuts through tiles of 16 rows, 16 lines up with them, and the page's height takes everything
  // in one read. The file is opened anew for each size, so no state from an earlier pass can help.
  for (const int32_t band : {7, 16, page.height}) {
    const std::unique_ptr<RowSource> again = Open(path);
    EXPECT_EQ(Difference(AsRgba16(*again, ReadAll(*again, band)), expected), "same") << "in bands of " << band << " rows";
  }
}

// A written file of one page made by `make` from the default page, with its samples.
std::string WriteOnePage(const TempFolder& folder, const std::function<void(TiffPageRecipe&)>& make,
                         const std::string& name = "picture.tif") {
  TiffPageRecipe page;
  make(page);
  // Samples are made up only where make gave none. DeflateBomb depends on this: its raw strips
  // stand for 3600000000 bytes that would otherwise be generated here.
  if (page.pixels.empty() && page.raw_strips.empty()) page.pixels = TestSamples(page);
  const std::string path = folder.Path() + "/" + name;
  WriteTestTiff(path, TiffFileRecipe{{page}});
  return path;
}

TEST(TiffReader, ReadsThePageAskedFor) {
  TempFolder folder;
  TiffFileRecipe file;
  TiffPageRecipe first;
  first.pixels = TestSamples(first);
  TiffPageRecipe second;
  // The second page gets a size, depth and compression of its own, so a reader that returns the
  // wrong page is caught by its measures before its samples.
  Grey(second, 16);
  second.width = 31;
  second.height = 9;
  second.compression = COMPRESSION_ADOBE_DEFLATE;
  second.pixels = TestSamples(second);
  file.pages = {first, second};
  const std::string path = folder.Path() + "/pages.tif";
  WriteTestTiff(path, file);

  const std::unique_ptr<RowSource> page = Open(path, 2);
  ASSERT_EQ(page->Width(), 31);
  ASSERT_EQ(page->Height(), 9);
  EXPECT_EQ(page->Layout().channels, PixelChannels::kGrey);
  EXPECT_EQ(Difference(AsRgba16(*page, ReadAll(*page, 4)), MagickRgba16(path, 1, folder.Path())), "same");
  EXPECT_EQ(Open(path)->Width(), first.width);
  try {
    Open(path, 3);
    FAIL() << "page 3 of 2 was opened";
  } catch (const EInvalidGraphic& error) {
    EXPECT_STREQ(error.what(), "Cannot decode TIFF: there is no page 3; the file holds 2 pages");
  }
}

TEST(TiffReader, GivesTheOrientationAndTheColourProfile) {
  TempFolder folder;
  // These bytes are no ICC profile: the reader has to hand on what the tag holds as it is, without
  // judging it.
  const std::vector<uint8_t> profile = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'I', 'C', 'C', 0, 1, 2, 255};
  const std::string path = WriteOnePage(folder, [&](TiffPageRecipe& p) {
    p.orientation = ORIENTATION_RIGHTTOP;
    p.icc = profile;
  });
  const std::unique_ptr<RowSource> source = Open(path);
  // TIFF numbers its orientations from 1 to 8 and right-top is 6. The untouched recipe below reads
  // as 1, top-left.
  EXPECT_EQ(source->Orientation(), 6);
  EXPECT_EQ(source->ColourProfile(), profile);
  const std::string plain = WriteOnePage(folder, [](TiffPageRecipe&) {}, "plain.tif");
  EXPECT_EQ(Open(plain)->Orientation(), 1);
  EXPECT_TRUE(Open(plain)->ColourProfile().empty());
}

// Bands read at once on several threads, each through a handle of its own, give the
// rows one thread reads.
TEST(TiffReader, BandsReadOnSeveralThreadsAtOnce) {
  TempFolder folder;
  for (const bool tiled : {false, true}) {
    const std::string path = WriteOnePage(folder, [&](TiffPageRecipe& p) {
      Rgb(p, 16);
      p.width = 300;
      p.height = 256;
      p.compression = COMPRESSION_ADOBE_DEFLATE;
      // Neither strips of 5 rows nor tiles of 32 line up with the 8-row bands below, so threads
      // meet in the same strip or tile: the strip of rows 5 to 9 is needed by the first two
      // threads.
      p.rows_per_strip = 5;
      if (tiled) Tiles(p, 32);
    });
    const std::unique_ptr<RowSource> alone = Open(path);
    const std::vector<uint8_t> expected = ReadAll(*alone, 256);
    const std::unique_ptr<RowSource> shared = Open(path);
    ASSERT_TRUE(shared->AnyOrder());
    const std::size_t stride = shared->Stride();
    std::vector<uint8_t> rows(expected.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // t is captured by value, since the loop goes on changing it while the thread runs.
      threads.emplace_back([&, t] {
        // Thread t takes 8 rows out of every 32: thread 1 starts at 8, 40, 72 and so on. Together
        // the four cover the 256 rows once, writing to separate parts of the buffer, which
        // therefore needs no lock.
        for (int32_t top = t * 8; top < 256; top += 32) {
          shared->Read(top, top + 8, rows.data() + stride * static_cast<std::size_t>(top), stride);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(rows, expected) << (tiled ? "tiles" : "strips");
  }
}

// Files the reader refuses, each with its reason, at its opening or its first rows.
struct Refusal {
  const char* name;
  std::function<void(TiffPageRecipe&)> make;
  // Compared with the beginning of the error's text, so it can stop where the wording is left
  // open, as DamagedStrip's does.
  const char* message;
  friend void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }
};

const Refusal kRefusals[] = {
    {"FloatSamples", [](TiffPageRecipe& p) { Grey(p, 32); p.pixels.assign(p.RowBytes() * p.height, 0); p.pixels.resize(static_cast<std::size_t>(p.width) * p.height * 4); },
     "Cannot decode TIFF: 32-bit samples are not read here"},
    {"TwelveBits", [](TiffPageRecipe& p) { Grey(p, 12); p.pixels.assign((p.width * 12 + 7) / 8 * p.height, 0); },
     "Cannot decode TIFF: 12-bit samples are not read here"},
    {"Lab", [](TiffPageRecipe& p) { p.photometric = PHOTOMETRIC_CIELAB; },
     "Cannot decode TIFF: photometric interpretation 8 is not read"},
    {"UncompressedYcbcr", [](TiffPageRecipe& p) { p.photometric = PHOTOMETRIC_YCBCR; },
     "Cannot decode TIFF: YCbCr pictures are read only JPEG-compressed"},
    {"ZstdCompression", [](TiffPageRecipe& p) { p.compression = COMPRESSION_ZSTD; },
     "Cannot decode TIFF: compression 50000 is not read"},
    // 60000 x 60000 grey pixels (3.6 GB) in strips of 64 deflate bytes each.
    {"DeflateBomb", [](TiffPageRecipe& p) {
       // With rows_per_strip equal to the height, everything lies in strip 0, at 60000 × 60000 × 1
       // byte. That product fits an unsigned 32-bit number but not a signed one.
       Grey(p, 8); p.width = 60000; p.height = 60000; p.rows_per_strip = 60000;
       p.compression = COMPRESSION_ADOBE_DEFLATE; p.raw_strips.assign(64, 0); },
     "Cannot decode TIFF: strip 0 declares 3600000000 bytes of pixels from 64 bytes"},
    {"DamagedStrip", [](TiffPageRecipe& p) {
       // A zlib stream has 8 in the low half of its first byte; 0x5A has 10 there, so the data
       // cannot be inflated.
       p.compression = COMPRESSION_ADOBE_DEFLATE; p.raw_strips.assign(40, 0x5A); },
     "Cannot decode TIFF: "},
};

class TiffRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(TiffRefusals, NameTheirReason) {
  TempFolder folder;
  const std::string path = WriteOnePage(folder, GetParam().make);
  try {
    const std::unique_ptr<RowSource> source = Open(path);
    ReadAll(*source, source->Height());
    FAIL() << "the file was read";
  } catch (const EInvalidGraphic& error) {
    EXPECT_EQ(std::string(error.what()).rfind(GetParam().message, 0), 0u) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TiffRefusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST(TiffReader, RefusesAFileCutShort) {
  TempFolder folder;
  const std::string path = WriteOnePage(folder, [](TiffPageRecipe& p) {
    p.width = 200;
    p.height = 100;
    p.rows_per_strip = 10;
  });
  std::vector<unsigned char> bytes = FileBytes(path);
  // 3 bytes are too few for a signature, 8 are the bare header of a classic TIFF, and the other
  // two lengths lose half the file and its last 20 bytes. ADD_FAILURE does not leave the loop, so
  // the remaining lengths are still tried.
  for (const std::size_t kept : {std::size_t{3}, std::size_t{8}, bytes.size() / 2, bytes.size() - 20}) {
    const std::string cut = folder.Path() + "/cut.tif";
    WriteTextFile(cut, std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept)));
    try {
      const std::unique_ptr<RowSource> source = Open(cut);
      ReadAll(*source, source->Height());
      ADD_FAILURE() << "a file cut to " << kept << " bytes was read";
    } catch (const EInvalidGraphic& error) {
      EXPECT_EQ(std::string(error.what()).rfind("Cannot decode TIFF: ", 0), 0u) << error.what();
    }
  }
}

TEST(TiffReader, KnowsItsSignatures) {
  const auto signed_as = [](std::initializer_list<uint8_t> head) {
    const std::vector<uint8_t> bytes(head);
    return IsTiffSignature(bytes);
  };
  // II is little-endian and MM big-endian; 42 marks classic TIFF and 43 BigTIFF. The number has to
  // be in the order the letters announce, so the same two bytes swapped are refused below. Four
  // bytes are needed, and further ones do not matter.
  EXPECT_TRUE(signed_as({'I', 'I', 42, 0}));
  EXPECT_TRUE(signed_as({'M', 'M', 0, 42}));
  EXPECT_TRUE(signed_as({'I', 'I', 43, 0, 8, 0}));
  EXPECT_TRUE(signed_as({'M', 'M', 0, 43}));
  EXPECT_FALSE(signed_as({'I', 'I', 0, 42}));
  EXPECT_FALSE(signed_as({'M', 'M', 42, 0}));
  EXPECT_FALSE(signed_as({'I', 'I', 42}));
  EXPECT_FALSE(signed_as({'B', 'M', 42, 0}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffReaderCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

}  // namespace
