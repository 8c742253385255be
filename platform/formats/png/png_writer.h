// Writing PNG files with libpng, not interlaced, in the layout of the pixels
// (pixel_layout.h), so a fragment keeps every channel and the depth of its picture:
//   kBgr 8 (the windows' pixels)  -> RGB 8 bits: libpng swaps blue and red as it filters,
//                                    so there is no converted copy
//   kGrey, kGreyAlpha, kRgb, kRgba -> grey, grey + alpha, RGB, RGBA of the same depth,
//                                    16-bit samples swapped into the file's big-endian
//                                    order by libpng as it writes
//   kPalette                      -> palette (PLTE, and tRNS up to the last entry not
//                                    opaque), 1, 2, 4 or 8 bits a pixel, the fewest that
//                                    index the palette, rows unfiltered
// With the view's colour profile an iCCP chunk (left out, with a warning of libpng, when
// it does not fit the colour type: an RGB profile on grey pixels).
// libpng rather than libspng (Debian ships both): libspng takes RGB rows only, so every
// tile would first be copied into that order, and libpng is the library Qt itself loads.
//
// The settings are chosen for speed, since fragments are written by the hundred: zlib
// level 1 and only the "up" filter, four times as fast as libpng's default on a photo
// and no larger (the measurements are beside kPngSettings in png_writer.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/formats/file_in_bands.h"
#include "platform/graphics/pixel_view.h"

namespace mosaic {

// Hands the PNG file of `pixels` to `sink` in order, piece by piece, as libpng
// produces it; the pieces are valid only during the call. A sink that throws ends the
// encoding and its exception goes on to the caller. A picture with a side of 0, which
// PNG cannot hold, or one libpng refuses raises EFCreateError "Cannot encode PNG: ...".
void EmitPng(const PixelView& pixels, const std::function<void(std::span<const uint8_t>)>& sink);

// Whether the writer keeps pixels in `layout` as they are: every layout.
bool PngHolds(const PixelLayout& layout);

// Writes that file at `path`, replaced whole or not at all (FileReplacer); raises
// EFCreateError "Cannot create file X: reason".
void WritePngFile(const PixelView& pixels, const std::string& path);

// The same file written in bands, top-down, libpng's state kept between them; byte for
// byte the file WritePngFile writes of the whole picture. The first band's layout and
// colour profile are the file's.
extern const BandedWriting kPngInBands;

}  // namespace mosaic
