// Writing TIFF files with libtiff: the samples and depth of the pixels' layout as they
// are (grey, grey + alpha, RGB, RGBA with straight alpha, 8 or 16 bits; a palette
// picture as palette, with its colour map), the view's colour profile (ICC) when it has
// one, in uncompressed strips of about 64 KiB
// (tiff_writer.cpp has the measurements behind that). Pixels in the windows' blue, green, red order are
// written as RGB. A palette with transparent entries is the one layout TIFF cannot
// keep (a TIFF colour map has no alpha): TiffHolds says so and the cutting converts it
// first.
#pragma once

#include <string>

#include "platform/formats/file_in_bands.h"
#include "platform/graphics/pixel_layout.h"
#include "platform/graphics/pixel_view.h"

namespace mosaic {

// Writes the TIFF file of `pixels` at `path`, replaced whole or not at all
// (FileReplacer); raises EFCreateError "Cannot create file X: reason" or
// "Cannot encode TIFF: reason".
void WriteTiffFile(const PixelView& pixels, const std::string& path);

// The same file written in bands, top-down; the first band's layout and colour
// profile are the file's.
extern const BandedWriting kTiffInBands;

// Whether a TIFF file keeps every sample of `layout`.
bool TiffHolds(const PixelLayout& layout);

}  // namespace mosaic
