// TIFF files for tests, written with libtiff directly (not through the system's
// writer): any photometric interpretation, depth, samples a pixel, planes, strips or
// tiles, compression, byte order and BigTIFF, with a colour map, an orientation tag, a
// colour profile and several pages, so a reader's cases are made in the test itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mosaic {

struct TiffPageRecipe {
  int32_t width = 24;
  int32_t height = 20;
  uint16_t photometric = 2;  // PHOTOMETRIC_RGB
  uint16_t bits = 8;
  uint16_t samples = 3;
  uint16_t extra = 0;  // the EXTRASAMPLES value of one extra sample; 0: no tag
  bool planes = false;  // PLANARCONFIG_SEPARATE
  uint16_t compression = 1;  // COMPRESSION_NONE
  bool tiled = false;
  uint32_t tile_width = 16;   // tiled
  uint32_t tile_height = 16;
  uint32_t rows_per_strip = 3;  // strips
  uint16_t orientation = 0;     // 0: no tag
  std::vector<uint8_t> icc;
  std::vector<uint16_t> colour_map;  // red, green then blue entries, 1 << bits each
  // The samples, rows top-down without padding, interleaved; 16-bit samples in the
  // machine's order; samples below 8 bits packed from each byte's high bits, each row
  // starting on a byte.
  std::vector<uint8_t> pixels;
  // When not empty: every strip's coded bytes, written as they are in place of
  // `pixels` (a file whose strips lie about their pixels).
  std::vector<uint8_t> raw_strips;

  std::size_t RowBytes() const { return (static_cast<std::size_t>(width) * samples * bits + 7) / 8; }
};

// Samples for `recipe` (its geometry, depth and samples) that differ in every pixel and
// sample, in a smooth ramp with a little noise so that JPEG keeps them near.
std::vector<uint8_t> TestSamples(const TiffPageRecipe& recipe);

struct TiffFileRecipe {
  std::vector<TiffPageRecipe> pages;
  bool big = false;         // BigTIFF
  bool big_endian = false;  // "MM", else "II"
};

// Writes the file; raises std::runtime_error with libtiff's complaint when it cannot.
void WriteTestTiff(const std::string& path, const TiffFileRecipe& file);

}  // namespace mosaic
