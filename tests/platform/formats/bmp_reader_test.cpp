// The BMP reader: every variant it reads, written here by a small writer of our own
// and checked pixel by pixel against the picture the test meant to store (and against
// Qt's reader where Qt reads that variant the same); then a table of damaged files,
// each refused with its own message.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_reader.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "platform/system/file_reader.h"
#include "platform/system/file_replacer.h"
#include "platform/system/files.h"
#include "support/bmp_bytes.h"
#include "support/byte_writer.h"
#include "support/qt_reference_reader.h"
#include "support/temp_folder.h"
#include "support/whole_files.h"

using namespace mosaic;

namespace {

using Bgr = std::array<uint8_t, 3>;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// Palette entry i of every test file; entry 0 is not black, so that a pixel an RLE
// stream skips (black) cannot pass for index 0.
Bgr PaletteColor(uint32_t i) {
  return {static_cast<uint8_t>(i * 9 + 1), static_cast<uint8_t>(255 - i * 7), static_cast<uint8_t>(i * 31 + 5)};
}

// The headers of a BMP file as the test wants to write them, right or wrong.
struct BmpFields {
  uint32_t header_size = 40;  // 12, 40, 52, 56, 108 or 124
  int32_t width = 0;
  int32_t height = 0;  // negative: top-down
  uint16_t bits = 24;
  uint32_t compression = kRgb;
  uint32_t palette_entries = 0;  // written after the headers
  uint32_t colours_used = 0;
  std::array<uint32_t, 3> masks{};  // red, green, blue; written for bit fields
};

// Offsets of the fields that the damage cases patch (40-byte header).
constexpr std::size_t kOffsetField = 10, kHeaderSizeField = 14, kWidthField = 18, kHeightField = 22,
                      kPlanesField = 26, kBitsField = 28, kCompressionField = 30, kImageSizeField = 34,
                      kColoursUsedField = 46, kMasksAt = 54;

std::vector<uint8_t> BuildBmp(const BmpFields& f, const std::vector<uint8_t>& data) {
  ByteWriter w;
  w.U8('B');
  w.U8('M');
  w.U32(0);  // file size, patched below
  w.U32(0);
  w.U32(0);  // pixel offset, patched below
  w.U32(f.header_size);
  if (f.header_size == 12) {
    w.U16(static_cast<uint16_t>(f.width));
    w.U16(static_cast<uint16_t>(f.height));
    w.U16(1);
    w.U16(f.bits);
  } else {
    w.I32(f.width);
    w.I32(f.height);
    w.U16(1);
    w.U16(f.bits);
    w.U32(f.compression);
    w.U32(static_cast<uint32_t>(data.size()));
    w.U32(2835);  // 72 dots per inch
    w.U32(2835);
    w.U32(f.colours_used);
    w.U32(0);
    const bool fields = f.compression == kBitFields;
    if (f.header_size >= 52) {  // the masks are part of the longer headers
      for (uint32_t mask : f.masks) w.U32(fields ? mask : 0);
      if (f.header_size >= 56) w.U32(fields ? 0xFF000000 : 0);  // alpha mask, which the reader ignores
    }
    if (f.header_size >= 108) {
      w.U32(0x73524742);                      // "sRGB"
      for (int i = 0; i < 12; ++i) w.U32(0);  // end points and gamma
      if (f.header_size == 124) {
        for (int i = 0; i < 4; ++i) w.U32(i == 0 ? 4 : 0);  // intent, profile, reserved
      }
    } else if (fields && f.header_size == 40) {
      for (uint32_t mask : f.masks) w.U32(mask);
    }
  }
  for (uint32_t i = 0; i < f.palette_entries; ++i) {
    const Bgr c = PaletteColor(i);
    w.Bytes(c);
    if (f.header_size != 12) w.U8(0);
  }
  w.PatchU32(kOffsetField, static_cast<uint32_t>(w.Size()));
  w.Bytes(data);
  w.PatchU32(2, static_cast<uint32_t>(w.Size()));
  return w.Take();
}

// One variant of the round trip: the picture it stores is defined by PixelValue (the
// raw index or sample the file holds) and Expected (the colour the reader must give).
struct Variant {
  const char* name;
  uint32_t header_size;
  uint16_t bits;
  uint32_t compression;
  bool top_down;
  uint32_t palette;                 // entries, for up to 8 bits
  std::array<uint32_t, 3> masks{};  // red, green, blue, for 16 and 32 bits
  bool qt_reads_alike = true;       // Qt 6.4 reads this variant to the same pixels
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

constexpr int32_t kWidth = 7, kHeight = 5;

// Channel sample of a masked pixel, and its widening to 8 bits by repeating the bits
// from the top down: 5 bits v << 3 | v >> 2, 6 bits v << 2 | v >> 4; wider: top 8 bits.
uint32_t Widen(uint32_t v, int bits) {
  if (bits == 5) return v << 3 | v >> 2;
  if (bits == 6) return v << 2 | v >> 4;
  return v >> (bits - 8);
}

int BitsOf(uint32_t mask) { return __builtin_popcount(mask); }
int ShiftOf(uint32_t mask) { return __builtin_ctz(mask); }

Bgr DirectColor(int32_t x, int32_t y) {
  return {static_cast<uint8_t>(x * 30 + 5), static_cast<uint8_t>(y * 40 + 7), static_cast<uint8_t>(x * y * 11 + 9)};
}

uint32_t PaletteIndex(const Variant& v, int32_t x, int32_t y) {
  return static_cast<uint32_t>((x / 2) * 3 + y * 5) % v.palette;  // pairs, for RLE runs
}

// The raw sample of a 16- or 32-bit masked pixel: each channel its own pattern.
uint32_t MaskedPixel(const Variant& v, int32_t x, int32_t y) {
  const uint32_t samples[3] = {static_cast<uint32_t>(x * 5 + y * 3 + 1), static_cast<uint32_t>(y * 9 + x + 2),
                               static_cast<uint32_t>(x * y + 3)};
  uint32_t pixel = 0;
  for (int c = 0; c < 3; ++c) {
    const uint32_t mask = v.masks[c];
    pixel |= (samples[c] & (mask >> ShiftOf(mask))) << ShiftOf(mask);
  }
  return pixel;
}

Bgr Expected(const Variant& v, int32_t x, int32_t y) {
  if (v.bits <= 8) return PaletteColor(PaletteIndex(v, x, y));
  if (v.bits == 24 || (v.bits == 32 && v.compression == kRgb)) return DirectColor(x, y);
  const uint32_t pixel = MaskedPixel(v, x, y);
  Bgr out{};
  for (int c = 0; c < 3; ++c) {
    const uint32_t mask = v.masks[c];
    out[2 - c] = static_cast<uint8_t>(Widen((pixel & mask) >> ShiftOf(mask), BitsOf(mask)));
  }
  return out;
}

std::vector<uint8_t> Indices(const Variant& v, int32_t y) {
  std::vector<uint8_t> row;
  for (int32_t x = 0; x < kWidth; ++x) row.push_back(static_cast<uint8_t>(PaletteIndex(v, x, y)));
  return row;
}

// Uncompressed rows, bottom-up unless top-down, each padded to 4 bytes.
std::vector<uint8_t> PlainRows(const Variant& v) {
  ByteWriter w;
  for (int32_t r = 0; r < kHeight; ++r) {
    const int32_t y = v.top_down ? r : kHeight - 1 - r;
    const std::size_t start = w.Size();
    if (v.bits <= 8) {
      uint32_t acc = 0, used = 0;
      for (uint8_t index : Indices(v, y)) {
        acc = acc << v.bits | index;
        used += v.bits;
        if (used == 8) {
          w.U8(static_cast<uint8_t>(acc));
          acc = used = 0;
        }
      }
      if (used > 0) w.U8(static_cast<uint8_t>(acc << (8 - used)));
    } else {
      for (int32_t x = 0; x < kWidth; ++x) {
        if (v.bits == 24) {
          w.Bytes(DirectColor(x, y));
        } else if (v.bits == 32 && v.compression == kRgb) {
          w.Bytes(DirectColor(x, y));
          w.U8(static_cast<uint8_t>(0x80 + x));  // unused byte, not alpha
        } else if (v.bits == 16) {
          w.U16(static_cast<uint16_t>(MaskedPixel(v, x, y)));
        } else {
          w.U32(MaskedPixel(v, x, y));
        }
      }
    }
    while ((w.Size() - start) % 4 != 0) w.U8(0);
  }
  return w.Take();
}

// RLE: even file rows as one absolute run, odd rows as runs of alternating values;
// each row ends with end-of-row, the picture with end-of-picture.
std::vector<uint8_t> RleRows(const Variant& v) {
  const bool rle8 = v.compression == kRle8;
  ByteWriter w;
  for (int32_t r = 0; r < kHeight; ++r) {
    const std::vector<uint8_t> row = Indices(v, kHeight - 1 - r);
    if (r % 2 == 0) {
      w.U8(0);
      w.U8(static_cast<uint8_t>(row.size()));
      const std::size_t start = w.Size();
      for (std::size_t i = 0; i < row.size(); i += rle8 ? 1 : 2) {
        w.U8(rle8 ? row[i] : static_cast<uint8_t>(row[i] << 4 | (i + 1 < row.size() ? row[i + 1] : 0)));
      }
      if ((w.Size() - start) % 2 != 0) w.U8(0);
    } else {
      for (std::size_t i = 0; i < row.size();) {
        const uint8_t a = row[i], b = i + 1 < row.size() ? row[i + 1] : a;
        std::size_t k = 1;
        while (i + k < row.size() && row[i + k] == ((k % 2 == 0 || rle8) ? a : b)) ++k;
        w.U8(static_cast<uint8_t>(k));
        w.U8(rle8 ? a : static_cast<uint8_t>(a << 4 | b));
        i += k;
      }
    }
    w.U16(0);  // end of row
  }
  w.U8(0);
  w.U8(1);  // end of picture
  return w.Take();
}

std::vector<uint8_t> WriteVariant(const Variant& v) {
  BmpFields f;
  f.header_size = v.header_size;
  f.width = kWidth;
  f.height = v.top_down ? -kHeight : kHeight;
  f.bits = v.bits;
  f.compression = v.compression;
  f.palette_entries = v.palette;
  f.colours_used = v.palette != 0 && v.palette < (1u << v.bits) ? v.palette : 0;
  f.masks = v.masks;
  const bool rle = v.compression == kRle8 || v.compression == kRle4;
  return BuildBmp(f, rle ? RleRows(v) : PlainRows(v));
}

std::shared_ptr<PixelBuffer> ExpectedPixels(const Variant& v) {
  auto pixels = PixelBuffer::Allocate(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const Bgr c = Expected(v, x, y);
      std::copy(c.begin(), c.end(), pixels->Row(y) + 3 * x);
    }
  }
  return pixels;
}

std::string Differences(const PixelBuffer& actual, const PixelBuffer& expected) {
  if (actual.width != expected.width || actual.height != expected.height) return "sizes differ";
  for (int32_t y = 0; y < expected.height; ++y) {
    for (int32_t x = 0; x < expected.width; ++x) {
      if (!std::equal(actual.Row(y) + 3 * x, actual.Row(y) + 3 * x + 3, expected.Row(y) + 3 * x)) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
      }
    }
  }
  return {};
}

constexpr std::array<uint32_t, 3> k555{0x7C00, 0x03E0, 0x001F}, k565{0xF800, 0x07E0, 0x001F},
    k888{0xFF0000, 0x00FF00, 0x0000FF}, k101010{0x3FF00000, 0x000FFC00, 0x000003FF};

// Qt 6.4 widens 5- and 6-bit channels by a plain shift (31 becomes 248, not 255),
// mis-scales channels wider than 8 bits and does not know the 52- and 56-byte headers:
// those variants are checked against the stored picture and the widening rule alone.
const Variant kVariants[] = {
    {"bits1", 40, 1, kRgb, false, 2},
    {"bits1_top_down", 40, 1, kRgb, true, 2},
    {"bits4", 40, 4, kRgb, false, 16},
    {"bits4_five_colours", 40, 4, kRgb, false, 5},
    {"bits8", 40, 8, kRgb, false, 256},
    {"bits8_twenty_colours", 40, 8, kRgb, false, 20},
    {"bits8_top_down", 40, 8, kRgb, true, 20},
    {"bits16_555", 40, 16, kRgb, false, 0, k555, false},
    {"bits16_565_bit_fields", 40, 16, kBitFields, false, 0, k565, false},
    {"bits24", 40, 24, kRgb, false, 0},
    {"bits24_top_down", 40, 24, kRgb, true, 0},
    {"bits32", 40, 32, kRgb, false, 0},
    {"bits32_bit_fields", 40, 32, kBitFields, false, 0, k888},
    {"bits32_bit_fields_10_10_10", 40, 32, kBitFields, false, 0, k101010, false},
    {"rle8", 40, 8, kRle8, false, 20},
    {"rle4", 40, 4, kRle4, false, 11},
    {"os2_bits1", 12, 1, kRgb, false, 2},
    {"os2_bits4", 12, 4, kRgb, false, 16},
    {"os2_bits8", 12, 8, kRgb, false, 256},
    {"os2_bits24", 12, 24, kRgb, false, 0},
    {"v2_bits32_bit_fields", 52, 32, kBitFields, false, 0, k888, false},
    {"v3_bits16_565", 56, 16, kBitFields, true, 0, k565, false},
    {"v4_bits24", 108, 24, kRgb, false, 0},
    {"v4_bits8", 108, 8, kRgb, false, 30},
    {"v4_bits16_565", 108, 16, kBitFields, false, 0, k565, false},
    {"v5_bits32_bit_fields", 124, 32, kBitFields, true, 0, k888},
    {"v5_rle8", 124, 8, kRle8, false, 9},
};

class BmpVariants : public testing::TestWithParam<Variant> {};

TEST_P(BmpVariants, DecodesTheStoredPicture) {
  const Variant& v = GetParam();
  const std::vector<uint8_t> file = WriteVariant(v);
  const auto expected = ExpectedPixels(v);
  EXPECT_EQ(Differences(*DecodeBmp(file), *expected), "");
  if (v.qt_reads_alike) {
    const QImage qt = QtDecode(file, "bmp");
    ASSERT_FALSE(qt.isNull());
    EXPECT_EQ(CompareWithQt(qt, *expected), "");
  }
}

// Opened as a picture, assigned to a bitmap and saved: the 24-bit file holds exactly
// the stored picture.
TEST_P(BmpVariants, RoundTripsThroughPictureAndBitmap) {
  const Variant& v = GetParam();
  TempFolder folder;
  const std::string in = folder.Path() + "/" + v.name + ".bmp", out = folder.Path() + "/saved.bmp";
  WriteFileReplacing(in, WriteVariant(v));
  TPicture picture;
  picture.LoadFromFile(in);
  TBitmap bitmap;
  bitmap.Assign(*picture.Graphic());
  bitmap.SaveToFile(out);
  EXPECT_EQ(ReadWholeFile(out), EncodeBmp24(*ExpectedPixels(v)));
}

TEST_P(BmpVariants, DecodesAlikeWhenReadFromAFile) {
  const Variant& v = GetParam();
  TempFolder folder;
  const std::string path = folder.Path() + "/" + v.name + ".bmp";
  WriteFileReplacing(path, WriteVariant(v));
  EXPECT_EQ(Differences(*DecodeBmp(FileReader(path)), *ExpectedPixels(v)), "");
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpVariants, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

// An RLE8 stream that moves over pixels and ends early: the pixels it skips are black.
TEST(BmpReader, PixelsAnRleStreamSkipsStayBlack) {
  BmpFields f;
  f.width = 4;
  f.height = 3;
  f.bits = 8;
  f.compression = kRle8;
  f.palette_entries = 4;
  f.colours_used = 4;
  // Bottom row: 1 1 2 2; middle row: 3, then a move of (1, 1) to the top row at x = 2;
  // there: 1, then end of picture.
  const std::vector<uint8_t> stream = {2, 1, 2, 2, 0, 0, 1, 3, 0, 2, 1, 1, 1, 1, 0, 1};
  const auto pixels = DecodeBmp(BuildBmp(f, stream));
  const Bgr black{};
  const Bgr expected[3][4] = {{black, black, PaletteColor(1), black},
                              {PaletteColor(3), black, black, black},
                              {PaletteColor(1), PaletteColor(1), PaletteColor(2), PaletteColor(2)}};
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      EXPECT_TRUE(std::equal(expected[y][x].begin(), expected[y][x].end(), pixels->Row(y) + 3 * x)) << x << "," << y;
    }
  }
}

TEST(BmpReader, SixteenBitsWidenByRepeatingTheTopBits) {
  BmpFields f;
  f.width = 3;
  f.height = 1;
  f.bits = 16;
  // 5-5-5 samples (red, green, blue): (31, 0, 1), (16, 8, 30), (1, 31, 0); row padded.
  const std::vector<uint8_t> row = {0x01, 0x7C, 0x1E, 0x41, 0xE0, 0x07, 0, 0};
  const auto pixels = DecodeBmp(BuildBmp(f, row));
  const std::vector<uint8_t> expected = {8, 0, 255, 247, 66, 132, 0, 255, 8};  // blue, green, red
  EXPECT_EQ(std::vector<uint8_t>(pixels->Row(0), pixels->Row(0) + 9), expected);
}

// Pictures whose rows span several of the file reader's 1 MiB chunks, with every row
// padding, bottom-up as written and top-down (the height field negated): read from
// disk they decode to exactly the pixels decoded from memory and the pixels written.
class LargeBmpFromFile : public testing::TestWithParam<std::tuple<int32_t, int32_t, bool>> {};

TEST_P(LargeBmpFromFile, DecodesAlikeFromMemoryAndFromDisk) {
  const auto [width, height, top_down] = GetParam();
  auto written = PixelBuffer::Allocate(width, height);
  for (std::size_t i = 0; i < written->ByteCount(); ++i) written->data[i] = static_cast<uint8_t>(i * 11 + i / 1009);
  std::vector<uint8_t> file = EncodeBmp24(*written);
  auto expected = written;
  if (top_down) {
    const uint32_t negated = static_cast<uint32_t>(-height);
    for (int k = 0; k < 4; ++k) file[22 + k] = static_cast<uint8_t>(negated >> (8 * k));
    expected = PixelBuffer::Allocate(width, height);  // file row r is now picture row r
    for (int32_t y = 0; y < height; ++y) std::copy_n(written->Row(height - 1 - y), written->Stride(), expected->Row(y));
  }
  TempFolder folder;
  const std::string path = folder.Path() + "/large.bmp";
  WriteFileReplacing(path, file);
  const auto from_disk = DecodeBmp(FileReader(path));
  EXPECT_EQ(Differences(*from_disk, *expected), "");
  EXPECT_EQ(Differences(*DecodeBmp(file), *from_disk), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeBmpFromFile,
                         testing::Values(std::tuple{1200, 700, false}, std::tuple{1201, 700, true},
                                         std::tuple{1202, 333, false}, std::tuple{1203, 1000, true},
                                         std::tuple{65'000, 20, false}));

// ---- damaged files ----

std::vector<uint8_t> Plain24(int32_t width, int32_t height) {
  BmpFields f;
  f.width = width;
  f.height = height;
  const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  return BuildBmp(f, std::vector<uint8_t>(row * height, 0x55));
}

std::vector<uint8_t> Indexed(uint16_t bits, uint32_t colours, uint32_t compression = kRgb,
                             std::vector<uint8_t> data = std::vector<uint8_t>(8, 0)) {
  BmpFields f;
  f.width = 4;
  f.height = 2;
  f.bits = bits;
  f.compression = compression;
  f.palette_entries = colours;
  f.colours_used = colours;
  return BuildBmp(f, data);
}

std::vector<uint8_t> Rle8(std::vector<uint8_t> stream) { return Indexed(8, 16, kRle8, std::move(stream)); }

std::vector<uint8_t> Fields16(std::array<uint32_t, 3> masks) {
  BmpFields f;
  f.width = 4;
  f.height = 2;
  f.bits = 16;
  f.compression = kBitFields;
  f.masks = masks;
  return BuildBmp(f, std::vector<uint8_t>(16, 0));
}

std::vector<uint8_t> Patch32(std::vector<uint8_t> file, std::size_t at, uint32_t value) {
  PatchU32(file, at, value);
  return file;
}

std::vector<uint8_t> Patch16(std::vector<uint8_t> file, std::size_t at, uint16_t value) {
  PatchU16(file, at, value);
  return file;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> file, std::size_t size) {
  file.resize(size);
  return file;
}

struct Damage {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  std::string message;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

std::vector<Damage> DamageCases() {
  const std::vector<uint8_t> good = Plain24(4, 2);  // 54 + 2 rows of 12 bytes = 78 bytes
  BmpFields os2;
  os2.header_size = 12;
  os2.width = 4;
  os2.height = 2;
  const std::vector<uint8_t> os2_good = BuildBmp(os2, std::vector<uint8_t>(24, 0));
  return {
      {"empty", [] { return std::vector<uint8_t>{}; }, "BMP file header is truncated"},
      {"truncated_file_header", [=] { return Cut(good, 10); }, "BMP file header is truncated"},
      {"truncated_information_header", [=] { return Cut(good, 30); }, "BMP information header is truncated"},
      {"no_signature", [=] { auto f = good; f[0] = 'X'; return f; }, "Not a BMP file: it does not start with \"BM\""},
      {"header_size_20", [=] { return Patch32(good, kHeaderSizeField, 20); },
       "BMP information header size 20 is not supported"},
      {"header_size_beyond_file", [=] { return Patch32(good, kHeaderSizeField, 124); },
       "BMP information header is truncated"},
      {"zero_planes", [=] { return Patch16(good, kPlanesField, 0); }, "BMP plane count 0 is not 1"},
      {"bit_count_7", [=] { return Patch16(good, kBitsField, 7); }, "BMP bit count 7 is not supported"},
      {"bit_count_0", [=] { return Patch16(good, kBitsField, 0); }, "BMP bit count 0 is not supported"},
      {"os2_bit_count_16", [=] { return Patch16(os2_good, 24, 16); }, "BMP bit count 16 is not supported"},
      {"compression_9", [=] { return Patch32(good, kCompressionField, 9); }, "BMP compression 9 is not supported"},
      {"compression_jpeg", [=] { return Patch32(good, kCompressionField, 4); },
       "BMP compression 4 (embedded JPEG) is not supported"},
      {"compression_png", [=] { return Patch32(good, kCompressionField, 5); },
       "BMP compression 5 (embedded PNG) is not supported"},
      {"width_0", [=] { return Patch32(good, kWidthField, 0); }, "BMP width 0 is not positive"},
      {"width_negative", [=] { return Patch32(good, kWidthField, static_cast<uint32_t>(-4)); },
       "BMP width -4 is not positive"},
      {"height_0", [=] { return Patch32(good, kHeightField, 0); }, "BMP height is 0"},
      {"truncated_pixels", [=] { return Cut(good, 77); },
       "BMP pixel data is truncated: 2 rows of 12 bytes do not fit in the 23 bytes after offset 54"},
      {"offset_past_end", [=] { return Patch32(good, kOffsetField, 5000); },
       "BMP pixel data offset 5000 is past the end of the file (78 bytes)"},
      {"offset_inside_header", [=] { return Patch32(good, kOffsetField, 40); },
       "BMP pixel data offset 40 lies inside the headers and palette, which end at 54"},
      {"offset_too_late", [=] { return Patch32(good, kOffsetField, 60); },
       "BMP pixel data is truncated: 2 rows of 12 bytes do not fit in the 18 bytes after offset 60"},
      {"one_row_truncated", [] { return Cut(Plain24(4, 1), 60); },
       "BMP pixel data is truncated: 1 row of 12 bytes does not fit in the 6 bytes after offset 54"},
      // palettes
      {"palette_count_too_large", [] { return Patch32(Indexed(8, 16), kColoursUsedField, 300); },
       "BMP palette of 300 colours is too large for 8 bits per pixel"},
      {"palette_count_too_large_4_bits", [] { return Patch32(Indexed(4, 16), kColoursUsedField, 17); },
       "BMP palette of 17 colours is too large for 4 bits per pixel"},
      {"palette_truncated", [] { return Cut(Indexed(8, 16), 100); }, "BMP palette is truncated"},
      {"offset_inside_palette", [] { return Patch32(Indexed(8, 16), kOffsetField, 100); },
       "BMP pixel data offset 100 lies inside the headers and palette, which end at 118"},
      {"palette_index_8_bits", [] { return Indexed(8, 16, kRgb, {0, 1, 2, 3, 4, 200, 5, 6}); },
       "BMP palette index 200 is outside the 16-entry palette"},
      {"palette_index_4_bits", [] { return Indexed(4, 5, kRgb, {0x12, 0x90, 0, 0, 0, 0, 0, 0}); },
       "BMP palette index 9 is outside the 5-entry palette"},
      {"palette_index_1_bit", [] { return Indexed(1, 1, kRgb, {0x00, 0, 0, 0, 0x10, 0, 0, 0}); },
       "BMP palette index 1 is outside the 1-entry palette"},
      // RLE
      {"rle_run_past_row", [] { return Rle8({5, 1, 0, 1}); }, "BMP RLE run goes past the end of a row"},
      {"rle_second_run_past_row", [] { return Rle8({3, 1, 2, 1, 0, 1}); }, "BMP RLE run goes past the end of a row"},
      {"rle_absolute_run_past_row", [] { return Rle8({2, 1, 0, 3, 1, 2, 3, 0, 0, 1}); },
       "BMP RLE run goes past the end of a row"},
      {"rle_run_past_picture", [] { return Rle8({4, 1, 0, 0, 4, 1, 0, 0, 1, 1, 0, 1}); },
       "BMP RLE data goes past the end of the picture"},
      {"rle_end_of_row_past_picture", [] { return Rle8({0, 0, 0, 0, 0, 0}); },
       "BMP RLE data goes past the end of the picture"},
      {"rle_move_past_row", [] { return Rle8({0, 2, 5, 0, 0, 1}); }, "BMP RLE move goes past the end of a row"},
      {"rle_move_past_picture", [] { return Rle8({0, 2, 0, 3, 0, 1}); },
       "BMP RLE move goes past the end of the picture"},
      {"rle_truncated_command", [] { return Rle8({4, 1, 0}); }, "BMP RLE data is truncated"},
      {"rle_truncated_absolute_run", [] { return Rle8({0, 4, 1, 2}); }, "BMP RLE data is truncated"},
      {"rle_truncated_move", [] { return Rle8({0, 2, 1}); }, "BMP RLE data is truncated"},
      {"rle_ends_before_last_row", [] { return Rle8({4, 1, 0, 0}); }, "BMP RLE data is truncated"},
      {"rle_palette_index", [] { return Rle8({2, 200, 0, 1}); },
       "BMP palette index 200 is outside the 16-entry palette"},
      {"rle4_palette_index", [] { return Indexed(4, 5, kRle4, {3, 0x19, 0, 1}); },
       "BMP palette index 9 is outside the 5-entry palette"},
      {"rle4_run_past_row", [] { return Indexed(4, 5, kRle4, {5, 0x11, 0, 1}); },
       "BMP RLE run goes past the end of a row"},
      {"rle_image_size_past_end", [] { return Patch32(Rle8({0, 1}), kImageSizeField, 1000); },
       "BMP pixel data is truncated"},
      {"rle_top_down", [] { return Patch32(Rle8({0, 1}), kHeightField, static_cast<uint32_t>(-2)); },
       "BMP RLE8 picture cannot be stored top-down"},
      {"rle8_on_4_bits", [] { return Patch16(Rle8({0, 1}), kBitsField, 4); },
       "BMP RLE8 compression needs 8 bits per pixel, not 4"},
      {"rle4_on_8_bits", [] { return Patch32(Rle8({0, 1}), kCompressionField, kRle4); },
       "BMP RLE4 compression needs 4 bits per pixel, not 8"},
      // bit fields
      {"bit_fields_zero_mask", [] { return Fields16({0x7C00, 0, 0x1F}); }, "BMP bit field mask for green is zero"},
      {"bit_fields_not_one_run", [] { return Fields16({0x5C00, 0x3E0, 0x1F}); },
       "BMP bit field mask 0x00005C00 for red is not one run of bits"},
      {"bit_fields_overlap", [] { return Fields16({0x7E00, 0x3E0, 0x1F}); },
       "BMP bit field masks overlap (red 0x00007E00, green 0x000003E0, blue 0x0000001F)"},
      {"bit_fields_wider_than_16_bits", [] { return Fields16({0x7C00, 0x3E0, 0x1F0000}); },
       "BMP bit field mask 0x001F0000 for blue does not fit in 16 bits"},
      {"bit_fields_on_24_bits", [] { return Patch16(Fields16(k555), kBitsField, 24); },
       "BMP bit fields need 16 or 32 bits per pixel, not 24"},
      {"bit_fields_masks_truncated", [] { return Cut(Fields16(k555), kMasksAt + 8); },
       "BMP bit field masks are truncated"},
  };
}

class DamagedBmp : public testing::TestWithParam<Damage> {};

TEST_P(DamagedBmp, IsRefusedSayingWhatIsWrong) {
  const std::vector<uint8_t> file = GetParam().make();
  try {
    DecodeBmp(file);
    ADD_FAILURE() << "accepted";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

// Read from disk, headers first and the rows in chunks, the same file gets the same
// refusal.
TEST_P(DamagedBmp, IsRefusedAlikeWhenReadFromAFile) {
  TempFolder folder;
  const std::string path = folder.Path() + "/damaged.bmp";
  WriteFileReplacing(path, GetParam().make());
  try {
    DecodeBmp(FileReader(path));
    ADD_FAILURE() << "accepted";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedBmp, testing::ValuesIn(DamageCases()),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Size fields beyond what a picture may have are reported as such, before the data
// is measured against them: the file is not truncated, its header lies.
std::vector<Damage> OversizeCases() {
  const std::vector<uint8_t> good = Plain24(4, 2);
  // 65537 x 65536 pixels of 8 bits: the pixel count 2^32 + 2^16 wraps to 65536 in 32
  // bits, which 70000 bytes of data would hold.
  BmpFields wide;
  wide.width = 65537;
  wide.height = 65536;
  wide.bits = 8;
  wide.palette_entries = 256;
  const std::vector<uint8_t> wraps = BuildBmp(wide, std::vector<uint8_t>(70000, 0));
  return {
      // A file of 200 bytes whose header promises 65000 x 65000 pixels of 24 bits:
      // each side is allowed, the 12.7 GB they make together are not.
      {"huge_size_on_small_file",
       [] { return Cut(Patch32(Patch32(Plain24(50, 1), kWidthField, 65000), kHeightField, 65000), 200); },
       "Picture too large (65000 × 65000 pixels)"},
      {"pixel_count_wraps_32_bits", [=] { return wraps; }, "Picture too large (65537 × 65536 pixels)"},
      {"height_most_negative", [=] { return Patch32(good, kHeightField, 0x80000000); },
       "Picture too large (4 × 2147483648 pixels)"},
      {"widest_row_of_one", [=] { return Patch32(Patch32(good, kWidthField, 0x7FFFFFFF), kHeightField, 1); },
       "Picture too large (2147483647 × 1 pixels)"},
      // Every byte of the picture present would not help either.
      {"too_large_and_complete", [] { return Patch32(Patch32(Plain24(4, 2), kWidthField, 40000), kHeightField, 30000); },
       "Picture too large (40000 × 30000 pixels)"},
  };
}

class OversizedBmp : public testing::TestWithParam<Damage> {};

TEST_P(OversizedBmp, IsRefusedAsTooLarge) {
  try {
    DecodeBmp(GetParam().make());
    ADD_FAILURE() << "accepted";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

TEST_P(OversizedBmp, IsRefusedAlikeWhenReadFromAFile) {
  TempFolder folder;
  const std::string path = folder.Path() + "/oversized.bmp";
  WriteFileReplacing(path, GetParam().make());
  try {
    DecodeBmp(FileReader(path));
    ADD_FAILURE() << "accepted";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OversizedBmp, testing::ValuesIn(OversizeCases()),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// An RLE picture may be any size (its stream can end at once), but not larger than a
// picture may be.
TEST(BmpReader, RefusesAnRlePictureTooLargeToHold) {
  const std::vector<uint8_t> file = Patch32(Rle8({0, 1}), kWidthField, 70000);
  try {
    DecodeBmp(file);
    ADD_FAILURE() << "accepted";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(std::string(e.what()), "Picture too large (70000 × 2 pixels)");
  }
}

}  // namespace
