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
    const uint8_t* at = rows.data() + (pixel * static_cast<std::size_t>(layout.SampleCount()) + static_cast<std::size_t>(s)) * sample_bytes;
    if (layout.bits == 8) return *at * 257u;
    uint16_t value;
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
  for (int32_t top = 0; top < source.Height(); top += band) tops.push_back(top);
  if (source.AnyOrder()) std::reverse(tops.begin(), tops.end());
  for (const int32_t top : tops) {
    source.Read(top, std::min(top + band, source.Height()), rows.data() + stride * static_cast<std::size_t>(top), stride);
  }
  return rows;
}

std::unique_ptr<RowSource> Open(const std::string& path, int32_t page = 1) {
  return OpenTiffPage(std::make_unique<FileReader>(path), page);
}

// A 16-bit colour map of `entries` entries with every sample different.
std::vector<uint16_t> ColourMap(std::size_t entries, bool eight_bit_values) {
  std::vector<uint16_t> map(3 * entries);
  for (std::size_t i = 0; i < map.size(); ++i) {
    const auto value = static_cast<uint16_t>((i * 7919u + 13u) % 65536u);
    map[i] = eight_bit_values ? static_cast<uint16_t>(value % 256u) : value;
  }
  return map;
}

struct ReaderCase {
  const char* name;
  std::function<void(TiffFileSpec&, TiffPageSpec&)> make;
  PixelChannels channels;
  int bits;
  friend void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }
};

// 16-bit samples rounded to 8 bits and widened again: the layout's palette entries
// hold 8 bits, so a 16-bit colour map comes out rounded.
std::vector<uint8_t> RoundedTo8Bits(std::vector<uint8_t> samples) {
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    const unsigned value = (samples[i] << 8 | samples[i + 1]);
    const unsigned rounded = (value + 128) / 257 * 257;
    samples[i] = static_cast<uint8_t>(rounded >> 8);
    samples[i + 1] = static_cast<uint8_t>(rounded);
  }
  return samples;
}

void Rgb(TiffPageSpec& page, uint16_t bits) {
  page.photometric = PHOTOMETRIC_RGB;
  page.bits = bits;
  page.samples = 3;
}
void Rgba(TiffPageSpec& page, uint16_t bits, uint16_t extra) {
  Rgb(page, bits);
  page.samples = 4;
  page.extra = extra;
}
void Grey(TiffPageSpec& page, uint16_t bits, uint16_t photometric = PHOTOMETRIC_MINISBLACK) {
  page.photometric = photometric;
  page.bits = bits;
  page.samples = 1;
}
void Palette(TiffPageSpec& page, uint16_t bits, bool eight_bit_values) {
  Grey(page, bits, PHOTOMETRIC_PALETTE);
  page.colour_map = ColourMap(std::size_t{1} << bits, eight_bit_values);
}
void Tiles(TiffPageSpec& page, uint32_t size = 16) {
  page.tiled = true;
  page.tile_width = size;
  page.tile_height = size;
}

const ReaderCase kCases[] = {
    {"Rgb8Strips", [](TiffFileSpec&, TiffPageSpec& p) { Rgb(p, 8); }, PixelChannels::kRgb, 8},
    {"Rgb16Deflate", [](TiffFileSpec&, TiffPageSpec& p) { Rgb(p, 16); p.compression = COMPRESSION_ADOBE_DEFLATE; },
     PixelChannels::kRgb, 16},
    {"Rgb16LzwTilesBigEndian",
     [](TiffFileSpec& f, TiffPageSpec& p) { Rgb(p, 16); p.compression = COMPRESSION_LZW; Tiles(p); f.big_endian = true; },
     PixelChannels::kRgb, 16},
    {"Rgb8PackBitsTiles", [](TiffFileSpec&, TiffPageSpec& p) { Rgb(p, 8); p.compression = COMPRESSION_PACKBITS; Tiles(p); },
     PixelChannels::kRgb, 8},
    {"Rgba8Straight", [](TiffFileSpec&, TiffPageSpec& p) { Rgba(p, 8, EXTRASAMPLE_UNASSALPHA); p.compression = COMPRESSION_PACKBITS; },
     PixelChannels::kRgba, 8},
    {"Rgba16StraightTiles",
     [](TiffFileSpec&, TiffPageSpec& p) { Rgba(p, 16, EXTRASAMPLE_UNASSALPHA); p.compression = COMPRESSION_ADOBE_DEFLATE; Tiles(p); },
     PixelChannels::kRgba, 16},
    {"Grey8Lzw", [](TiffFileSpec&, TiffPageSpec& p) { Grey(p, 8); p.compression = COMPRESSION_LZW; }, PixelChannels::kGrey, 8},
    {"Grey16Tiles", [](TiffFileSpec&, TiffPageSpec& p) { Grey(p, 16); Tiles(p); }, PixelChannels::kGrey, 16},
    {"Grey8MinIsWhite", [](TiffFileSpec&, TiffPageSpec& p) { Grey(p, 8, PHOTOMETRIC_MINISWHITE); }, PixelChannels::kGrey, 8},
    {"Grey16MinIsWhiteDeflate",
     [](TiffFileSpec&, TiffPageSpec& p) { Grey(p, 16, PHOTOMETRIC_MINISWHITE); p.compression = COMPRESSION_ADOBE_DEFLATE; },
     PixelChannels::kGrey, 16},
    {"Grey1MinIsWhite", [](TiffFileSpec&, TiffPageSpec& p) { Grey(p, 1, PHOTOMETRIC_MINISWHITE); p.compression = COMPRESSION_PACKBITS; },
     PixelChannels::kGrey, 8},
    {"Grey4", [](TiffFileSpec&, TiffPageSpec& p) { Grey(p, 4); p.width = 23; }, PixelChannels::kGrey, 8},
    {"GreyAlpha8Tiles", [](TiffFileSpec&, TiffPageSpec& p) { Grey(p, 8); p.samples = 2; p.extra = EXTRASAMPLE_UNASSALPHA; Tiles(p); },
     PixelChannels::kGreyAlpha, 8},
    {"GreyAlpha16", [](TiffFileSpec&, TiffPageSpec& p) { Grey(p, 16); p.samples = 2; p.extra = EXTRASAMPLE_UNASSALPHA; },
     PixelChannels::kGreyAlpha, 16},
    {"Palette8", [](TiffFileSpec&, TiffPageSpec& p) { Palette(p, 8, false); p.compression = COMPRESSION_LZW; },
     PixelChannels::kPalette, 8},
    {"Palette8EightBitMap", [](TiffFileSpec&, TiffPageSpec& p) { Palette(p, 8, true); }, PixelChannels::kPalette, 8},
    {"Palette4", [](TiffFileSpec&, TiffPageSpec& p) { Palette(p, 4, false); p.width = 21; }, PixelChannels::kPalette, 8},
    {"Palette8Tiles", [](TiffFileSpec&, TiffPageSpec& p) { Palette(p, 8, false); Tiles(p); }, PixelChannels::kPalette, 8},
    {"JpegYcbcrStrips",
     [](TiffFileSpec&, TiffPageSpec& p) { Rgb(p, 8); p.photometric = PHOTOMETRIC_YCBCR; p.compression = COMPRESSION_JPEG; p.rows_per_strip = 16; p.width = 40; p.height = 36; },
     PixelChannels::kRgb, 8},
    {"JpegYcbcrTiles",
     [](TiffFileSpec&, TiffPageSpec& p) { Rgb(p, 8); p.photometric = PHOTOMETRIC_YCBCR; p.compression = COMPRESSION_JPEG; Tiles(p, 32); p.width = 70; p.height = 40; },
     PixelChannels::kRgb, 8},
    {"JpegRgb", [](TiffFileSpec&, TiffPageSpec& p) { Rgb(p, 8); p.compression = COMPRESSION_JPEG; p.rows_per_strip = 8; },
     PixelChannels::kRgb, 8},
    {"JpegGrey", [](TiffFileSpec&, TiffPageSpec& p) { Grey(p, 8); p.compression = COMPRESSION_JPEG; p.rows_per_strip = 8; },
     PixelChannels::kGrey, 8},
    {"Rgb8Planes", [](TiffFileSpec&, TiffPageSpec& p) { Rgb(p, 8); p.planes = true; p.compression = COMPRESSION_LZW; },
     PixelChannels::kRgb, 8},
    {"Rgba16PlanesTiles",
     [](TiffFileSpec&, TiffPageSpec& p) { Rgba(p, 16, EXTRASAMPLE_UNASSALPHA); p.planes = true; Tiles(p); },
     PixelChannels::kRgba, 16},
    {"BigTiffRgb16Tiles",
     [](TiffFileSpec& f, TiffPageSpec& p) { Rgb(p, 16); p.compression = COMPRESSION_ADOBE_DEFLATE; Tiles(p); f.big = true; },
     PixelChannels::kRgb, 16},
    {"BigTiffBigEndianGrey8",
     [](TiffFileSpec& f, TiffPageSpec& p) { Grey(p, 8); f.big = true; f.big_endian = true; }, PixelChannels::kGrey, 8},
    {"RgbOneLargeStrip",
     [](TiffFileSpec&, TiffPageSpec& p) { Rgb(p, 16); p.width = 1600; p.height = 1000; p.rows_per_strip = 1000; p.compression = COMPRESSION_ADOBE_DEFLATE; },
     PixelChannels::kRgb, 16},
};

class TiffReaderCases : public testing::TestWithParam<ReaderCase> {};

TEST_P(TiffReaderCases, RowsAreImageMagicksDecoding) {
  const ReaderCase& c = GetParam();
  TempFolder folder;
  TiffFileSpec file;
  TiffPageSpec page;
  c.make(file, page);
  page.pixels = TestSamples(page);
  file.pages.push_back(page);
  const std::string path = folder.Path() + "/picture.tif";
  WriteTestTiff(path, file);

  const std::unique_ptr<RowSource> source = Open(path);
  ASSERT_EQ(source->Width(), page.width);
  ASSERT_EQ(source->Height(), page.height);
  EXPECT_EQ(source->Layout().channels, c.channels);
  EXPECT_EQ(source->Layout().bits, c.bits);
  EXPECT_TRUE(source->AnyOrder() || page.rows_per_strip * page.width * 6 > (8u << 20));
  EXPECT_GT(source->ReadBytes(), 0);
  std::vector<uint8_t> magick = MagickRgba16(path, 0, folder.Path());
  if (c.channels == PixelChannels::kPalette) magick = RoundedTo8Bits(std::move(magick));
  for (const int32_t band : {7, 16, page.height}) {
    const std::unique_ptr<RowSource> again = Open(path);
    EXPECT_EQ(AsRgba16(*again, ReadAll(*again, band)), magick) << "in bands of " << band << " rows";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffReaderCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

}  // namespace
