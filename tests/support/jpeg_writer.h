// JPEG files made in code with libjpeg's own compressor, for the decoder's tests and
// fuzz targets.
#pragma once

#include <cstdint>
#include <vector>

namespace mosaic {

struct JpegRecipe {
  int width = 16;
  int height = 16;
  int components = 3;  // 1 grey, 3 colour (YCbCr), 4 CMYK
  int luma_h = 2;      // sampling factors of the first component; the others have 1, 1
  int luma_v = 2;
  int restart_rows = 0;  // a restart marker every this many MCU rows, or
  int restart_mcus = 0;  // every this many MCUs; both 0: no markers
  bool progressive = false;
  int quality = 85;
  uint32_t seed = 0;  // varies the pixels
};

// Smooth gradients with sharp edges and hash noise, different in every channel and
// changing from row to row, so that the colours of neighbouring MCU rows differ.
uint8_t RecipePixel(const JpegRecipe& recipe, int x, int y, int channel);

std::vector<uint8_t> EncodeJpeg(const JpegRecipe& recipe);

}  // namespace mosaic
