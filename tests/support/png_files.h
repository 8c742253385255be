// PNG files for tests, made with libpng directly from the samples as the file stores
// them (every colour type, depth, interlace, tRNS, iCCP, eXIf), so a reader under test
// meets files no part of the system wrote; and ImageMagick's decode of a PNG file, as
// 16-bit RGBA, the independent reference the reader's rows are compared with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mosaic {

struct PngFileSpec {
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

// The file's bytes; a spec libpng refuses fails the test that asked.
std::vector<uint8_t> EncodePngFile(const PngFileSpec& spec);

// The samples a PNG file holds per the colour type: 1 grey, 2 grey + alpha, 3 RGB,
// 4 RGBA, 1 palette.
int PngSampleCount(int colour_type);

// ImageMagick's decode of the picture file at `path` (convert -depth 16 rgba:): four
// 16-bit values a pixel, red, green, blue, alpha; empty when convert fails.
std::vector<uint16_t> ImageMagickRgba16(const std::string& path);

// A small ICC profile of `colour_space` ("RGB " or "GRAY") that libpng accepts: a
// display class header with no tags, its bytes varied by `seed`.
std::vector<uint8_t> MinimalIccProfile(const char* colour_space, uint8_t seed);

}  // namespace mosaic
