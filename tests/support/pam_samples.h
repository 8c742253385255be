// Pictures as lists of sample values, to compare a reader's rows with an independent
// decoder's: the P5, P6 and P7 files (8 or 16 bits) that dwebp and ImageMagick write,
// and the rows a RowSource gives, with a palette picture's indices looked up as RGBA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/formats/row_source.h"

namespace mosaic {

struct SamplePicture {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 0;  // samples a pixel
  int bits = 8;
  std::vector<uint16_t> samples;  // row by row; empty when the file is not such a picture
};

// A binary PNM or PAM file; 16-bit samples big-endian in the file, values here.
SamplePicture ReadPam(const std::string& path);

// Every row of `source`, read in bands of `band_rows` rows from the top; a palette
// picture's pixels as their entries' red, green, blue and alpha.
SamplePicture ReadAllRows(RowSource& source, int32_t band_rows = 7);

// The same picture with an alpha of 255 added to each pixel (for an RGB picture against
// a decoder that always writes RGBA), or dropped (the reverse).
SamplePicture WithAlpha(const SamplePicture& rgb);

// The picture as an EXIF orientation turns it to be shown (1-8).
SamplePicture Turned(const SamplePicture& picture, int orientation);

}  // namespace mosaic
