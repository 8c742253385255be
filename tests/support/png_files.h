// PNG files for tests, made with libpng directly from the samples as the file stores
// them (every colour type, depth, interlace, tRNS, iCCP, eXIf), so a reader under test
// meets files no part of the system wrote; and ImageMagick's decode of a PNG file, as
// 16-bit RGBA, the independent reference the reader's rows are compared with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/pixel_layout.h"

namespace mosaic {

struct PngRecipe {
  int32_t width = 1;
  int32_t height = 1;
  int bit_depth = 8;
  int colour_type = 0;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  bool interlaced = false;
  // The samples of each pixel, row by row, one value each (0 .. 2^bit_depth - 1), as
  // many a pixel as the colour type has; packed and made big-endian by the writer.
  std::vector<uint16_t> samples;
  std::vector<uint8_t> palette_rgb;     // 3 bytes an entry
  std::vector<uint8_t> palette_alphas;  // tRNS of a palette picture
  // tRNS of a grey (one value) or RGB (three) picture: its transparent colour.
  std::vector<uint16_t> transparent;
  std::vector<uint8_t> icc_profile;  // an iCCP chunk when not empty
  std::vector<uint8_t> exif;         // an eXIf chunk when not empty
};

// The file's bytes; a recipe libpng refuses fails the test that asked.
std::vector<uint8_t> EncodePngFile(const PngRecipe& recipe);

// The samples a PNG file holds per the colour type: 1 grey, 2 grey + alpha, 3 RGB,
// 4 RGBA, 1 palette.
int PngSampleCount(int colour_type);

// ImageMagick's decode of the picture file at `path` (convert -depth 16 rgba:): four
// 16-bit values a pixel, red, green, blue, alpha; empty when convert fails.
std::vector<uint16_t> ImageMagickRgba16(const std::string& path);

// Pixels in `layout` (rows packed, no padding) as 16-bit RGBA, as ImageMagick gives
// them: 8-bit samples times 257, grey on all three colours, a palette index as its
// entry, alpha 65535 where there is none.
std::vector<uint16_t> AsRgba16(std::span<const uint8_t> pixels, const PixelLayout& layout);

// Where two 16-bit RGBA decodes of a picture `width` pixels wide first differ, or empty.
std::string FirstRgbaDifference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want, int32_t width);

// One chunk of a PNG file.
struct PngChunk {
  std::size_t offset;  // of its length field
  uint32_t length;
  std::string type;
};

// The chunks of a PNG file in order, and the first of a type (raising
// std::runtime_error when there is none).
std::vector<PngChunk> PngChunks(std::span<const uint8_t> png);
PngChunk PngChunkNamed(std::span<const uint8_t> png, const std::string& type);

// A small ICC profile of `colour_space` ("RGB " or "GRAY") that libpng accepts: a
// display class header with no tags, its bytes varied by `seed`.
std::vector<uint8_t> MinimalIccProfile(const char* colour_space, uint8_t seed);

}  // namespace mosaic
