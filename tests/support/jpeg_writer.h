// JPEG files made in code with libjpeg's own compressor, for the decoder's tests and
// fuzz targets.
#pragma once

#include <cstdint>
#include <vector>

namespace mosaic {

// How a picture of three or four components is stored in the file.
enum class JpegStorage {
  Default,    // grey, YCbCr or (inverted, Adobe) CMYK by the number of components
  Ycck,       // four components as YCCK
  StoredRgb,  // red, green and blue kept as they are (Adobe transform 0)
};

struct JpegRecipe {
  int width = 16;
  int height = 16;
  int components = 3;  // 1 grey, 3 colour, 4 CMYK
  JpegStorage storage = JpegStorage::Default;
  int luma_h = 2;  // sampling factors of the first component, the others then 1, 1;
  int luma_v = 2;  // 0, 0: those libjpeg gives the storage
  int restart_rows = 0;  // a restart marker every this many MCU rows, or
  int restart_mcus = 0;  // every this many MCUs; both 0: no markers
  bool progressive = false;
  int scans = 0;            // progressive in a script of exactly this many scans (190 or more); 0: none
  bool arithmetic = false;  // arithmetic instead of Huffman coding
  int quality = 85;
  // An APP1 segment of this payload after the JFIF marker (an EXIF block from its
  // "Exif\0\0" on: support/exif_block.h); empty: none.
  std::vector<uint8_t> app1;
  uint32_t seed = 0;                                      // varies the pixels
  uint8_t (*pixel)(int x, int y, int channel) = nullptr;  // the pixels; nullptr: RecipePixel
};

// Smooth gradients with sharp edges and hash noise, different in every channel and
// changing from row to row, so that the colours of neighbouring MCU rows differ.
uint8_t RecipePixel(const JpegRecipe& recipe, int x, int y, int channel);

std::vector<uint8_t> EncodeJpeg(const JpegRecipe& recipe);

// The recipe of a width x height picture of `components` whose first component is
// sampled luma_h x luma_v, with restart markers every `restart_rows` MCU rows or every
// `restart_mcus` MCUs (both 0: none); the rest as JpegRecipe has it.
JpegRecipe Recipe(int width, int height, int components, int luma_h, int luma_v, int restart_rows = 0,
                  int restart_mcus = 0);

// `recipe`, progressive.
JpegRecipe Progressive(JpegRecipe recipe);

}  // namespace mosaic
