// The PNG reader against ImageMagick's decode of the same files: every colour type and
// depth, interlaced or not, with and without tRNS, files made with libpng directly
// (support/png_files.h); the rows' layout, palette and samples, read in uneven bands;
// the colour profile; and the refusals of damaged files, bombs and pictures too large
// for the memory.
#include "platform/formats/png/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/kinds.h"
#include "platform/system/file_reader.h"
#include "support/memory_budget.h"
#include "support/png_files.h"
#include "support/temp_folder.h"
#include "support/whole_files.h"

using namespace mosaic;

namespace {

// One combination of PNG features. The name becomes part of the test's name, so it holds only
// letters and digits.
struct ReadCase {
  std::string name;
  int colour_type;
  int bit_depth;
  bool interlaced;
  bool transparency;  // tRNS: palette alphas, or a grey or RGB transparent colour
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

std::string ColourTypeName(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
      return "Grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "GreyAlpha";
    case PNG_COLOR_TYPE_RGB:
      return "Rgb";
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return "Rgba";
    default:
      return "Palette";
  }
}

// Every colour type with every depth PNG allows it, interlaced or not, with tRNS where
// the colour type takes one.
std::vector<ReadCase> EveryKindOfPng() {
  struct Type {
    int colour_type;
    std::vector<int> depths;
    bool takes_transparency;
  };
  // With both interlace settings, and tRNS where it is allowed, this gives 20 grey, 4 grey-alpha,
  // 8 RGB, 4 RGBA and 16 palette cases, 52 in all.
  const std::vector<Type> types = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, true},
                                   {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, false},
                                   {PNG_COLOR_TYPE_RGB, {8, 16}, true},
                                   {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, false},
                                   {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, true}};
  std::vector<ReadCase> cases;
  for (const Type& type : types) {
    for (const int depth : type.depths) {
      for (const bool interlaced : {false, true}) {
        for (const bool transparency : {false, true}) {
          // The two types with an alpha channel take no tRNS chunk, so they get only the plain
          // case.
          if (transparency && !type.takes_transparency) continue;
          cases.push_back({ColourTypeName(type.colour_type) + std::to_string(depth) + (interlaced ? "Adam7" : "") +
                               (transparency ? "Trns" : ""),
                           type.colour_type, depth, interlaced, transparency});
        }
      }
    }
  }
  return cases;
}

// Repeatable noise: the same arguments give the same value on each run, so a failing picture can
// be made again. The arithmetic is unsigned and wraps by definition, and c + 1 keeps channel 0
// from dropping its term.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t c) {
  uint32_t h = x * 73856093u ^ y * 19349663u ^ (c + 1) * 83492791u;
  h ^= h >> 13;
  return h * 0x5bd1e995u;
}

// 37 x 23 pixels: odd sides, so rows end inside a byte at low depths and every Adam7
// pass is uneven. Noisy samples over the whole range of the depth; with a transparent
// colour, every fifth pixel has it.
PngRecipe RecipeFor(const ReadCase& c) {
  PngRecipe recipe;
  recipe.width = 37;
  recipe.height = 23;
  recipe.bit_depth = c.bit_depth;
  recipe.colour_type = c.colour_type;
  recipe.interlaced = c.interlaced;
  const int samples = PngSampleCount(c.colour_type);
  const bool palette = c.colour_type == PNG_COLOR_TYPE_PALETTE;
  // At depth 8 the palette has 200 entries, not 256, so a palette shorter than the index range is
  // covered. At lower depths it is full: 16 entries at depth 4.
  const uint32_t entries = palette ? (c.bit_depth == 8 ? 200u : 1u << c.bit_depth) : 0u;
  // Indices are taken modulo the palette's size, so none points past it. Other samples cover the
  // full depth: 65536 values at 16 bits, which still fit uint16_t.
  const uint32_t values = palette ? entries : 1u << c.bit_depth;
  for (int32_t y = 0; y < recipe.height; ++y) {
    for (int32_t x = 0; x < recipe.width; ++x) {
      for (int s = 0; s < samples; ++s) recipe.samples.push_back(static_cast<uint16_t>(Hash(x, y, s) % values));
    }
  }
  for (uint32_t i = 0; i < entries; ++i) {
    for (uint32_t s = 0; s < 3; ++s) recipe.palette_rgb.push_back(static_cast<uint8_t>(Hash(i, 99, s)));
  }
  if (c.transparency && palette) {
    // Alphas for all but the last entry, so entries past tRNS (opaque) are met too.
    for (uint32_t i = 0; i + 1 < entries || entries == 1; ++i) {
      recipe.palette_alphas.push_back(static_cast<uint8_t>(Hash(i, 7, 7)));
      if (entries == 1) break;
    }
  } else if (c.transparency) {
    // The first pixel's own samples become the transparent colour, so pixel 0 matches it without
    // being changed.
    recipe.transparent.assign(recipe.samples.begin(), recipe.samples.begin() + samples);
    // Pixels 5, 10 and so on up to 850 of the 851 get the colour. At high depths noise alone would
    // hardly ever hit it, and the transparent path would go almost untested.
    for (std::size_t pixel = 5; pixel * samples < recipe.samples.size(); pixel += 5) {
      std::copy(recipe.transparent.begin(), recipe.transparent.end(), recipe.samples.begin() + pixel * samples);
    }
  }
  return recipe;
}

// The channels the reader should report. A tRNS colour adds an alpha channel to grey and RGB,
// while a palette picture stays one of indices, since its alphas belong to the palette entries.
PixelChannels ChannelsFor(const ReadCase& c) {
  switch (c.colour_type) {
    case PNG_COLOR_TYPE_GRAY:
      return c.transparency ? PixelChannels::kGreyAlpha : PixelChannels::kGrey;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return PixelChannels::kGreyAlpha;
    case PNG_COLOR_TYPE_RGB:
      return c.transparency ? PixelChannels::kRgba : PixelChannels::kRgb;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return PixelChannels::kRgba;
    default:
      return PixelChannels::kPalette;
  }
}

std::string WriteFile(const TempFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = folder.Path() + "/" + name;
  WriteFileReplacing(path, bytes);
  return path;
}

// Hands the reader over to the row source, which keeps it for later reads, and asks for reading in
// order, the only way a pipe can be read.
std::unique_ptr<RowSource> Open(const std::string& path) {
  return OpenPngRows(std::make_unique<FileReader>(path, StreamReading::kInOrder));
}

// Every row of `source`, read in bands of 1, 5 and the rest of the rows.
std::vector<uint8_t> ReadInBands(RowSource& source) {
  // The rows are packed without padding, so this is both the size of a row and the stride given to
  // Read.
  const std::size_t row = static_cast<std::size_t>(source.Width()) * source.Layout().BytesPerPixel();
  std::vector<uint8_t> rows(row * static_cast<std::size_t>(source.Height()));
  const int32_t height = source.Height();
  // For a height of 23 the bands are rows 0 to 1, 1 to 6 and 6 to 23, ends excluded. They are
  // contiguous and ascending, as a source without AnyOrder needs. A height of 3 gives 0 to 1, 1 to
  // 3 and an empty band, which is skipped.
  for (const auto& [first, end] :
       {std::pair{0, std::min(1, height)}, std::pair{std::min(1, height), std::min(6, height)},
        std::pair{std::min(6, height), height}}) {
    if (first < end) source.Read(first, end, rows.data() + row * static_cast<std::size_t>(first), row);
  }
  return rows;
}

class EveryPng : public testing::TestWithParam<ReadCase> {};

// Checks the layout and sizes before any row is read, then the rows themselves against two
// references: the recipe, for palettes and indices, and ImageMagick's decode, for colours.
TEST_P(EveryPng, RowsAreImageMagicksDecodeInThePicturesLayout) {
  const ReadCase& c = GetParam();
  const PngRecipe recipe = RecipeFor(c);
  TempFolder folder;
  const std::string path = WriteFile(folder, "picture.png", EncodePngFile(recipe));
  const std::unique_ptr<RowSource> source = Open(path);
  ASSERT_EQ(source->Width(), recipe.width);
  ASSERT_EQ(source->Height(), recipe.height);
  const PixelLayout& layout = source->Layout();
  EXPECT_EQ(layout.channels, ChannelsFor(c));
  // Depths 1, 2 and 4 are unpacked to a byte per sample; only 16-bit pictures keep two bytes.
  EXPECT_EQ(layout.bits, c.bit_depth == 16 ? 16 : 8);
  EXPECT_FALSE(source->AnyOrder());
  // An interlaced picture is held whole; one that is not, a few rows.
  if (c.interlaced) {
    EXPECT_EQ(source->HeldBytes(),
              int64_t{recipe.width} * recipe.height * static_cast<int64_t>(layout.BytesPerPixel()));
  } else {
    EXPECT_EQ(source->HeldBytes(), 0);
  }
  EXPECT_LT(source->ReadBytes(), int64_t{256} << 10);
  const std::vector<uint8_t> rows = ReadInBands(*source);

  if (c.colour_type == PNG_COLOR_TYPE_PALETTE) {
    ASSERT_NE(layout.palette, nullptr);
    ASSERT_EQ(layout.palette->size(), recipe.palette_rgb.size() / 3);
    for (std::size_t i = 0; i < layout.palette->size(); ++i) {
      // A tRNS chunk may be shorter than the palette. Entries past its end are opaque, hence the
      // 255.
      const PaletteEntry want{recipe.palette_rgb[3 * i], recipe.palette_rgb[3 * i + 1], recipe.palette_rgb[3 * i + 2],
                              i < recipe.palette_alphas.size() ? recipe.palette_alphas[i] : uint8_t{255}};
      EXPECT_EQ((*layout.palette)[i], want) << "entry " << i;
    }
    // The indices themselves, which the comparison of colours below would not tell
    // apart where two entries share a colour.
    EXPECT_EQ(std::vector<uint16_t>(rows.begin(), rows.end()), recipe.samples);
  }
  const std::vector<uint16_t> reference = ImageMagickRgba16(path);
  ASSERT_FALSE(reference.empty()) << "ImageMagick's convert did not decode " << path;
  // Both sides are brought to 16-bit RGBA first, so one comparison serves all layouts and no depth
  // loses precision.
  EXPECT_EQ(FirstRgbaDifference(AsRgba16(rows, layout), reference, recipe.width), "");
}

INSTANTIATE_TEST_SUITE_P(ColourTypesDepthsInterlaceTransparency, EveryPng, testing::ValuesIn(EveryKindOfPng()),
                         [](const auto& info) { return info.param.name; });

// Leaves the bit depth at the recipe's default and keeps each sample below 256, so that a sample
// fits one byte. The same arguments give the same picture, which lets a test encode it twice.
PngRecipe SmallRgb(int32_t width, int32_t height, bool interlaced = false) {
  PngRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.colour_type = PNG_COLOR_TYPE_RGB;
  recipe.interlaced = interlaced;
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height * 3; ++i) {
    recipe.samples.push_back(static_cast<uint16_t>(Hash(static_cast<uint32_t>(i), 3, 1) % 256));
  }
  return recipe;
}

TEST(PngReader, TellsPngFilesByTheirSignature) {
  const std::vector<uint8_t> png = EncodePngFile(SmallRgb(2, 2));
  EXPECT_TRUE(IsPngSignature(png));
  // The signature is 8 bytes long: exactly 8 are enough to tell, and 7 are not, even though all of
  // them match.
  EXPECT_TRUE(IsPngSignature(std::span(png).first(8)));
  EXPECT_FALSE(IsPngSignature(std::span(png).first(7)));
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
  EXPECT_FALSE(IsPngSignature(jpeg));
  const PictureKind* kind = KindNamed("png");
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->sniff, &IsPngSignature);
  EXPECT_EQ(kind->open_rows, &OpenPngRows);
  // The kind has a signature check and a row reader, yet it is not among those opened by
  // extension.
  EXPECT_FALSE(kind->Opened());
}

TEST(PngReader, GivesTheColourProfile) {
  PngRecipe recipe = SmallRgb(3, 2);
  recipe.icc_profile = MinimalIccProfile("RGB ", 42);
  TempFolder folder;
  const std::unique_ptr<RowSource> source = Open(WriteFile(folder, "profiled.png", EncodePngFile(recipe)));
  // The profile has to come back byte for byte, and a file without one gives an empty profile, not
  // an error.
  EXPECT_EQ(source->ColourProfile(), recipe.icc_profile);
  const std::unique_ptr<RowSource> plain = Open(WriteFile(folder, "plain.png", EncodePngFile(SmallRgb(3, 2))));
  EXPECT_TRUE(plain->ColourProfile().empty());
}

// Sets a chunk's CRC to what its bytes say, after they were changed.
void FixCrc(std::vector<uint8_t>& png, const PngChunk& chunk) {
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, and the offset points at
  // the length. The CRC covers type and data but not the length, so it starts 4 bytes in and runs
  // for the data's length plus 4.
  const uLong crc = crc32(0, png.data() + chunk.offset + 4, chunk.length + 4);
  // PNG stores numbers with the high byte first, so the shift goes 24, 16, 8, 0.
  for (int i = 0; i < 4; ++i) png[chunk.offset + 8 + chunk.length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// A way to damage a file and the whole message it must give. The file is made by a function, so it
// is built inside the test that uses it.
struct Refusal {
  const char* name;
  std::vector<uint8_t> (*make)();
  const char* message;
  bool at_open;  // refused when opened, before any row is read
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

std::vector<uint8_t> TruncatedInThePixels() {
  std::vector<uint8_t> png = EncodePngFile(SmallRgb(40, 30));
  // Keeps the chunk's 8 bytes of length and type and 22 bytes of its data, so the header is intact
  // and the file opens.
  png.resize(PngChunkNamed(png, "IDAT").offset + 30);
  return png;
}

std::vector<uint8_t> TruncatedBeforeTheEnd() {
  std::vector<uint8_t> png = EncodePngFile(SmallRgb(40, 30));
  // IEND is 12 bytes, so its length and half its type remain. The pixel data is complete here: the
  // refusal shows that the reader goes on to the end of the file after the last row.
  png.resize(png.size() - 6);  // inside IEND
  return png;
}

std::vector<uint8_t> BadCrcOfThePixels() {
  std::vector<uint8_t> png = EncodePngFile(SmallRgb(40, 30));
  const PngChunk idat = PngChunkNamed(png, "IDAT");
  // Flips bits in the first byte of the stored CRC. The compressed data is untouched and would
  // decompress, so the checksum alone has to cause the refusal.
  png[idat.offset + 8 + idat.length] ^= 0x55;
  return png;
}

std::vector<uint8_t> BadCrcOfTheProfile() {
  PngRecipe recipe = SmallRgb(4, 4);
  recipe.icc_profile = MinimalIccProfile("RGB ", 1);
  std::vector<uint8_t> png = EncodePngFile(recipe);
  const PngChunk iccp = PngChunkNamed(png, "iCCP");
  // Changes the last byte of the profile's CRC. The chunk stands before the pixels, so the error
  // comes when the file is opened.
  png[iccp.offset + 8 + iccp.length + 3] ^= 1;
  return png;
}

std::vector<uint8_t> PaletteIndexPastThePalette() {
  PngRecipe recipe;
  recipe.width = 8;
  recipe.height = 3;
  recipe.colour_type = PNG_COLOR_TYPE_PALETTE;
  recipe.bit_depth = 4;
  recipe.palette_rgb = {0, 0, 0, 255, 255, 255, 255, 0, 0};  // 3 entries
  recipe.samples.assign(24, 1);
  // Sample 13 is row 1, column 5. Index 9 fits in 4 bits but the palette ends at 2, which can only
  // be noticed once the row is decoded.
  recipe.samples[13] = 9;
  return EncodePngFile(recipe);
}

// A header that promises 60000 x 60000 RGB pixels (10 GB) before a few hundred bytes.
std::vector<uint8_t> DecompressionBomb() {
  std::vector<uint8_t> png = EncodePngFile(SmallRgb(16, 16));
  const PngChunk ihdr = PngChunkNamed(png, "IHDR");
  // Width and height are the first two fields of the header's data, 8 and 12 bytes from the
  // chunk's start. 60000 is 0xEA60.
  for (const std::size_t at : {ihdr.offset + 8, ihdr.offset + 12}) {
    png[at] = 0, png[at + 1] = 0, png[at + 2] = 0xEA, png[at + 3] = 0x60;  // 60000
  }
  // Without a matching CRC the header would be refused for its checksum, and the size check would
  // not be reached.
  FixCrc(png, ihdr);
  return png;
}

std::vector<uint8_t> WiderThanAnyPicture() {
  std::vector<uint8_t> png = EncodePngFile(SmallRgb(16, 16));
  const PngChunk ihdr = PngChunkNamed(png, "IHDR");
  png[ihdr.offset + 8 + 1] = 0x01;  // 65536 + 16 wide
  FixCrc(png, ihdr);
  return png;
}

std::vector<uint8_t> NotAPng() {
  std::vector<uint8_t> png = EncodePngFile(SmallRgb(4, 4));
  // Replaces the "P" in the signature's second byte; everything after it is still a well-formed
  // PNG.
  png[1] = 'J';
  return png;
}

class PngRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(PngRefusal, IsAnInvalidGraphicWithItsReason) {
  const Refusal& r = GetParam();
  TempFolder folder;
  const std::string path = WriteFile(folder, "damaged.png", r.make());
  std::unique_ptr<RowSource> source;
  // When Open throws, the assignment does not happen and the source stays null. The handler uses
  // that to tell a refusal at opening from one while reading.
  try {
    source = Open(path);
    EXPECT_FALSE(r.at_open) << "opened";
    ReadInBands(*source);
    ADD_FAILURE() << "read to its end";
  } catch (const EInvalidGraphic& error) {
    EXPECT_STREQ(error.what(), r.message);
    EXPECT_EQ(source == nullptr, r.at_open);
  }
  // A read after the error raises it again, without asking libpng again.
  if (source != nullptr) {
    std::vector<uint8_t> row(static_cast<std::size_t>(source->Width()) * source->Layout().BytesPerPixel());
    try {
      // The message must be the same as the first time, whichever row is asked for. That matters
      // because libpng's state cannot be relied on after an error has left it.
      source->Read(source->Height() - 1, source->Height(), row.data(), row.size());
      ADD_FAILURE() << "read after the error";
    } catch (const EInvalidGraphic& error) {
      EXPECT_STREQ(error.what(), r.message);
    }
  }
}

// Faults in the signature, the header or a chunk before the pixels show at opening; those in the
// pixel data or after it show only while rows are read. The bomb's message holds the encoded size
// of the 16 x 16 picture, so changing Hash, SmallRgb or the encoder's compression changes the 852.
INSTANTIATE_TEST_SUITE_P(
    DamagedFiles, PngRefusal,
    testing::Values(Refusal{"NotAPng", NotAPng, "Cannot decode PNG: Not a PNG file", true},
                    Refusal{"TruncatedInThePixels", TruncatedInThePixels,
                            "Cannot decode PNG: the file ends early: it is truncated", false},
                    Refusal{"TruncatedBeforeTheEnd", TruncatedBeforeTheEnd,
                            "Cannot decode PNG: the file ends early: it is truncated", false},
                    Refusal{"BadCrcOfThePixels", BadCrcOfThePixels, "Cannot decode PNG: IDAT: CRC error", false},
                    Refusal{"BadCrcOfTheProfile", BadCrcOfTheProfile, "Cannot decode PNG: iCCP: CRC error", true},
                    Refusal{"PaletteIndexPastThePalette", PaletteIndexPastThePalette,
                            "Cannot decode PNG: a pixel's palette index 9 is past the palette's 3 entries", false},
                    Refusal{"DecompressionBomb", DecompressionBomb,
                            "Cannot decode PNG: File of 852 bytes is too short for a picture of 60000 × 60000 pixels",
                            true},
                    Refusal{"WiderThanAnyPicture", WiderThanAnyPicture,
                            "Cannot decode PNG: Invalid IHDR data (Image width exceeds user limit in IHDR)", true}),
    [](const auto& info) { return std::string(info.param.name); });

// An EXIF block of one directory holding the Orientation tag, in the byte order of `big`.
std::vector<uint8_t> ExifWithOrientation(uint16_t orientation, bool big) {
  // The block starts at the byte-order mark, without the "Exif" prefix that JPEG puts before it.
  // It comes to 26 bytes: 8 of header, 2 for the entry count, 12 for the entry and 4 for the next
  // directory's offset.
  std::vector<uint8_t> exif;
  const auto put16 = [&](uint16_t v) {
    exif.push_back(static_cast<uint8_t>(big ? v >> 8 : v & 0xFF));
    exif.push_back(static_cast<uint8_t>(big ? v & 0xFF : v >> 8));
  };
  const auto put32 = [&](uint32_t v) {
    // The order of the two halves has to follow the byte order too, as put16 only arranges the
    // bytes within each half.
    if (big) {
      put16(static_cast<uint16_t>(v >> 16)), put16(static_cast<uint16_t>(v));
    } else {
      put16(static_cast<uint16_t>(v)), put16(static_cast<uint16_t>(v >> 16));
    }
  };
  const uint8_t order = big ? 'M' : 'I';
  exif.push_back(order);
  exif.push_back(order);
  put16(42);
  put32(8);       // IFD0 right after the header
  put16(1);       // one entry
  put16(0x0112);  // Orientation
  put16(3);       // SHORT
  put32(1);
  // The value field is 4 bytes and a SHORT fills its first two in either byte order, so the
  // padding comes after the value. Writing it with put32 would put a big-endian value in the wrong
  // half.
  put16(orientation);
  put16(0);
  put32(0);  // no next directory
  return exif;
}

TEST(PngReader, GivesTheOrientationOfItsExifChunk) {
  TempFolder folder;
  for (const uint16_t orientation : {1, 3, 6, 8}) {
    for (const bool big : {false, true}) {
      PngRecipe recipe = SmallRgb(4, 3);
      recipe.exif = ExifWithOrientation(orientation, big);
      const std::unique_ptr<RowSource> source = Open(WriteFile(folder, "oriented.png", EncodePngFile(recipe)));
      EXPECT_EQ(source->Orientation(), orientation) << (big ? "big-endian" : "little-endian");
    }
  }
  // A picture without the chunk counts as upright.
  EXPECT_EQ(Open(WriteFile(folder, "plain.png", EncodePngFile(SmallRgb(4, 3))))->Orientation(), 1);
}

TEST(PngReader, AnInterlacedPictureIsDecodedOnlyWhenTheMemoryHoldsIt) {
  TempFolder folder;
  const std::string path = WriteFile(folder, "interlaced.png", EncodePngFile(SmallRgb(1200, 1000, true)));
  const std::unique_ptr<RowSource> source = Open(path);
  // 1200 x 1000 x 3 is 3,600,000 bytes, about 3.4 MB, which the message below gives as 4 MB.
  // Opening the file only reports this size; the memory check comes with the first read.
  EXPECT_EQ(source->HeldBytes(), int64_t{1200} * 1000 * 3);
  std::vector<uint8_t> row(1200 * 3);
  {
    // The budget lasts for this block only. The source and the row buffer are made before it, so
    // the decoder's own need is what meets the limit.
    const ScopedMemoryBudget budget(int64_t{2} << 20);
    try {
      // A single row is enough to be refused: Adam7 spreads the picture over seven passes, so the
      // whole of it has to be held before its rows can be given out.
      source->Read(0, 1, row.data(), row.size());
      ADD_FAILURE() << "decoded";
    } catch (const EOutOfResources& error) {
      EXPECT_STREQ(error.what(),
                   "Not enough memory to decode an interlaced PNG picture of 1200 × 1000 pixels: it needs 4 MB, but "
                   "only 2 MB are available");
    }
  }
}

TEST(PngReader, AStreamIsReadAsItComes) {
  // A pipe: its length unknown, the size check left to the rows as they come.
  TempFolder folder;
  const PngRecipe recipe = SmallRgb(50, 40);
  const std::string path = WriteFile(folder, "picture.png", EncodePngFile(recipe));
  const std::string fifo = folder.Path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<uint8_t> bytes = EncodePngFile(recipe);
  // The writer needs its own thread, because opening a pipe for writing waits until the other end
  // is opened for reading. It uses the path and the bytes by reference, so both have to live until
  // the join.
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  });
  const std::unique_ptr<RowSource> source = Open(fifo);
  const std::vector<uint8_t> rows = ReadInBands(*source);
  // Joined only after the rows are read: a write can wait for the reader to empty the pipe, so
  // joining earlier could hang.
  writer.join();
  // Each sample is one byte in the rows, so widening the bytes to 16 bits gives the recipe's
  // samples directly.
  EXPECT_EQ(std::vector<uint16_t>(rows.begin(), rows.end()), recipe.samples);
}

}  // namespace
