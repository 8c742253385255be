// How the samples of a TIFF picture become rows of its pixel layout (pixel_layout.h):
// grey stays grey (a picture whose 0 is white is turned round so that 0 is black),
// grey + alpha, RGB and RGBA stay as they are, 1-, 2- and 4-bit grey is spread over 8
// bits, a palette picture keeps its indices (1-, 2- and 4-bit ones unpacked), CMYK
// becomes RGB of the same depth (the layout has no CMYK: red = (1 - C)(1 - K) and so
// on, as ImageMagick converts it), and alpha stored premultiplied ("associated") is
// divided out, since the layout's alpha is straight. Samples beyond those are dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics/pixel_layout.h"

namespace mosaic {

enum class TiffColour : uint8_t { kGrey, kGreyInverted, kRgb, kPalette, kCmyk };
enum class TiffAlpha : uint8_t { kNone, kStraight, kPremultiplied };

struct TiffSampling {
  TiffColour colour = TiffColour::kRgb;
  TiffAlpha alpha = TiffAlpha::kNone;
  int bits = 8;         // bits a sample in the file: 8 or 16; 1, 2 or 4 for grey or palette
  int samples = 3;      // samples a pixel in the file
  bool planes = false;  // each sample in a plane of its own ("separate"), else interleaved

  // The samples a pixel of the file that a row takes (colour, then alpha).
  int UsedSamples() const;
  // The layout the rows are in; `palette` for a palette picture.
  PixelLayout Layout(std::shared_ptr<const Palette> palette) const;
};

// Converts `width` pixels of one row of the file into `out`, in Layout(). `planes[0]`
// is the row's samples as the file stores them interleaved; with separate planes,
// planes[i] is the row of sample i, for each used sample.
void ConvertTiffRow(const TiffSampling& sampling, const uint8_t* const* planes, int32_t width, uint8_t* out);

}  // namespace mosaic
