/*
 * Builds PNG files in memory with libpng, lists their chunks, and brings a reader's rows and
 * ImageMagick's decode to one form for comparison. Encoding has two stages: the rows, palette and
 * transparent colour are converted first, then libpng is called behind a setjmp and its output
 * gathers in a vector. AsRgba16 and ImageMagickRgba16 both give four 16-bit values a pixel, which
 * FirstRgbaDifference walks side by side.
 */
#include "support/png_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/external_tools.h"
#include "support/temp_folder.h"

namespace mosaic {

namespace {

// The I/O pointer is the vector EncodePngFile registered, which must outlive the writing; blocks
// arrive in file order.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A vector has nothing to flush, but with a null function libpng would use its own, which takes
// the I/O pointer for a FILE.
void NoFlush(png_structp) {}

// The rows of `recipe` as the file stores them: samples packed to the depth, 16-bit ones
// big-endian.
std::vector<std::vector<uint8_t>> PackedRows(const PngRecipe& recipe) {
  const int samples = PngSampleCount(recipe.colour_type);
  // The cast comes first so that the product is computed in size_t. Rows round up to whole bytes:
  // 5 grey pixels of 1 bit need (5 + 7) / 8 = 1 byte.
  const std::size_t row_bits = static_cast<std::size_t>(recipe.width) * samples * recipe.bit_depth;
  std::vector<std::vector<uint8_t>> rows(static_cast<std::size_t>(recipe.height),
                                         std::vector<uint8_t>((row_bits + 7) / 8));
  for (int32_t y = 0; y < recipe.height; ++y) {
    std::vector<uint8_t>& row = rows[static_cast<std::size_t>(y)];
    for (std::size_t i = 0; i < static_cast<std::size_t>(recipe.width) * samples; ++i) {
      // The index is not checked: the recipe must hold width * height * samples values.
      const uint16_t value = recipe.samples[static_cast<std::size_t>(y) * recipe.width * samples + i];
      if (recipe.bit_depth == 16) {
        row[2 * i] = static_cast<uint8_t>(value >> 8);
        row[2 * i + 1] = static_cast<uint8_t>(value);
      } else if (recipe.bit_depth == 8) {
        row[i] = static_cast<uint8_t>(value);
      } else {
        const std::size_t bit = i * recipe.bit_depth;
        // The leftmost sample takes the highest bits. At depth 2, i = 5 is bit 10: byte 1, shift 8
        // - 2 - 2 = 4, so value 3 sets 0x30. The OR relies on rows that start at zero, and a value
        // too large for the depth would spill into the bits before it.
        row[bit / 8] |= static_cast<uint8_t>(value << (8 - recipe.bit_depth - bit % 8));
      }
    }
  }
  return rows;
}

}  // namespace

int PngSampleCount(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

namespace {

// What libpng is given, made before it is called: the function that calls it holds no
// C++ object its longjmp would skip.
struct Prepared {
  const PngRecipe* recipe;
  // Pointers into the packed rows EncodePngFile holds, which must not move until the writing has
  // ended.
  std::vector<png_bytep> rows;
  std::vector<png_color> palette;
  png_color_16 transparent{};
};

// An error in a libpng call below jumps back to the setjmp, which then returns non-zero, and the
// result is false. The caller destroys the libpng structs either way.
bool WriteWithLibpng(png_structp png, png_infop info, Prepared* prepared) {
  if (setjmp(png_jmpbuf(png))) return false;
  const PngRecipe& recipe = *prepared->recipe;
  png_set_IHDR(png, info, static_cast<png_uint_32>(recipe.width), static_cast<png_uint_32>(recipe.height),
               recipe.bit_depth, recipe.colour_type, recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (!prepared->palette.empty()) {
    png_set_PLTE(png, info, prepared->palette.data(), static_cast<int>(prepared->palette.size()));
  }
  // The palette's alphas win when a recipe has both kinds. They may be fewer than the palette's
  // entries; the rest are opaque.
  if (!recipe.palette_alphas.empty()) {
    png_set_tRNS(png, info, recipe.palette_alphas.data(), static_cast<int>(recipe.palette_alphas.size()), nullptr);
  } else if (!recipe.transparent.empty()) {
    png_set_tRNS(png, info, nullptr, 0, &prepared->transparent);
  }
  if (!recipe.icc_profile.empty()) {
    png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, recipe.icc_profile.data(),
                 static_cast<png_uint_32>(recipe.icc_profile.size()));
  }
  if (!recipe.exif.empty()) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(recipe.exif.size()), const_cast<png_bytep>(recipe.exif.data()));
  }
  // Writes the chunks set above, ahead of the image data, so the setters must come first.
  png_write_info(png, info);
  // The test's samples as they are, also an index past the palette.
  png_set_check_for_invalid_index(png, 0);
  // Makes the Adam7 passes itself when the header asks for them, so the same full rows serve both
  // kinds of file.
  png_write_image(png, prepared->rows.data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodePngFile(const PngRecipe& recipe) {
  std::vector<uint8_t> out;
  std::vector<std::vector<uint8_t>> rows = PackedRows(recipe);
  Prepared prepared{&recipe, {}, {}};
  for (auto& row : rows) prepared.rows.push_back(row.data());
  prepared.palette.resize(recipe.palette_rgb.size() / 3);
  for (std::size_t i = 0; i < prepared.palette.size(); ++i) {
    prepared.palette[i] = {recipe.palette_rgb[3 * i], recipe.palette_rgb[3 * i + 1], recipe.palette_rgb[3 * i + 2]};
  }
  if (recipe.transparent.size() == 1) prepared.transparent.gray = recipe.transparent[0];
  if (recipe.transparent.size() == 3) {
    prepared.transparent.red = recipe.transparent[0];
    prepared.transparent.green = recipe.transparent[1];
    prepared.transparent.blue = recipe.transparent[2];
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  const bool written = WriteWithLibpng(png, info, &prepared);
  // Runs after a failure too; the bytes written until then are dropped for an empty result.
  png_destroy_write_struct(&png, &info);
  if (!written) {
    ADD_FAILURE() << "libpng refused the test's file";
    return {};
  }
  return out;
}

std::vector<uint16_t> ImageMagickRgba16(const std::string& path) {
  TempFolder folder;
  const std::string raw = folder.Path() + "/pixels.rgba";
  // -endian MSB: the order of the two bytes of each value, fixed whatever the machine.
  if (!RunTool({"convert", path, "-depth", "16", "-endian", "MSB", "rgba:" + raw})) return {};
  std::ifstream in(raw, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<uint16_t> values(bytes.size() / 2);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Bytes 0x12, 0x34 give 0x1234 on any machine.
    values[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  }
  return values;
}

std::vector<uint16_t> AsRgba16(std::span<const uint8_t> rows, const PixelLayout& layout) {
  const int samples = layout.SampleCount();
  const std::size_t count = rows.size() / layout.BytesPerPixel();
  std::vector<uint16_t> rgba;
  rgba.reserve(count * 4);
  const auto sample = [&](std::size_t pixel, int s) -> uint16_t {
    if (layout.bits == 16) {
      uint16_t value = 0;
      // Copied rather than cast, as the address need not be aligned for a uint16_t. The rows hold
      // the machine's own byte order, unlike the file.
      std::memcpy(&value, rows.data() + (pixel * samples + s) * 2, 2);
      return value;
    }
    // 257 spreads 8 bits over the whole 16-bit range: 255 becomes 65535, 128 becomes 32896.
    return static_cast<uint16_t>(rows[pixel * samples + s] * 257);
  };
  for (std::size_t i = 0; i < count; ++i) {
    switch (layout.channels) {
      case PixelChannels::kGrey:
        rgba.insert(rgba.end(), {sample(i, 0), sample(i, 0), sample(i, 0), 65535});
        break;
      case PixelChannels::kGreyAlpha:
        rgba.insert(rgba.end(), {sample(i, 0), sample(i, 0), sample(i, 0), sample(i, 1)});
        break;
      case PixelChannels::kRgb:
        rgba.insert(rgba.end(), {sample(i, 0), sample(i, 1), sample(i, 2), 65535});
        break;
      case PixelChannels::kRgba:
        rgba.insert(rgba.end(), {sample(i, 0), sample(i, 1), sample(i, 2), sample(i, 3)});
        break;
      case PixelChannels::kBgr:
        rgba.insert(rgba.end(), {sample(i, 2), sample(i, 1), sample(i, 0), 65535});
        break;
      case PixelChannels::kPalette: {
        const PaletteEntry& entry = layout.palette->at(rows[i]);
        rgba.insert(rgba.end(), {static_cast<uint16_t>(entry.red * 257), static_cast<uint16_t>(entry.green * 257),
                                 static_cast<uint16_t>(entry.blue * 257), static_cast<uint16_t>(entry.alpha * 257)});
        break;
      }
    }
  }
  return rgba;
}

// The sizes are compared first, so each index is valid in both. In a picture 4 wide, index 22 is
// pixel 5, reported as "pixel 1,1 sample 2", its blue.
std::string FirstRgbaDifference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want, int32_t width) {
  if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      const std::size_t pixel = i / 4;
      return "pixel " + std::to_string(pixel % width) + "," + std::to_string(pixel / width) + " sample " +
             std::to_string(i % 4) + ": " + std::to_string(got[i]) + ", ImageMagick " + std::to_string(want[i]);
    }
  }
  return {};
}

std::vector<PngChunk> PngChunks(std::span<const uint8_t> png) {
  std::vector<PngChunk> chunks;
  // Starts past the 8-byte signature. Length, type and CRC take 4 bytes each, hence 12 on top of
  // the data: an IHDR of 13 bytes at 8 puts the next chunk at 33.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length =
        uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
    chunks.push_back({at, length, std::string(png.begin() + at + 4, png.begin() + at + 8)});
    at += 12 + length;
  }
  return chunks;
}

PngChunk PngChunkNamed(std::span<const uint8_t> png, const std::string& type) {
  // The first match wins, so of several IDAT chunks this gives the one nearest the start.
  for (const PngChunk& chunk : PngChunks(png)) {
    if (chunk.type == type) return chunk;
  }
  throw std::runtime_error("no " + type + " chunk");
}

std::vector<uint8_t> MinimalIccProfile(const char* colour_space, uint8_t seed) {
  // The header, a tag count of 1 and one copyright tag of the text type ("text", 4
  // bytes reserved, the text), then bytes no tag names: libpng's reader drops a
  // profile of a few hundred bytes as "too short".
  constexpr std::size_t kLength = 3000;
  std::vector<uint8_t> profile(kLength);
  const auto put32 = [&](std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) profile[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  // Copies exactly 4 bytes and no terminator, so shorter signatures are padded with a space.
  const auto put_text = [&](std::size_t at, const char* text) { std::memcpy(&profile[at], text, 4); };
  put32(0, kLength);
  put_text(4, "none");
  put32(8, 0x02100000);  // version 2.1
  put_text(12, "mntr");
  put_text(16, colour_space);
  put_text(20, "XYZ ");
  put_text(36, "acsp");
  // The D50 illuminant, which libpng expects of a profile's connection space.
  put32(68, 0x0000F6D6);
  put32(72, 0x00010000);
  put32(76, 0x0000D32D);
  profile[44] = seed;  // the device manufacturer: any value
  // The tag table follows the 128-byte header: 4 bytes of count and 12 of one entry reach 144,
  // where the tag's data begins. Its 12 bytes end at 156, where the filler starts.
  put32(128, 1);
  put_text(132, "cprt");
  put32(136, 144);
  put32(140, 12);
  put_text(144, "text");
  profile[152] = 'm';
  profile[153] = seed;
  // Keeps the low byte of the product: seed 3 gives 468 - 256 = 212 at 156.
  for (std::size_t i = 156; i < kLength; ++i) profile[i] = static_cast<uint8_t>(i * seed);
  return profile;
}

}  // namespace mosaic
