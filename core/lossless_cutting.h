// Cutting a JPEG picture into JPEG fragments without loss: each fragment is cut from
// the picture's file itself (platform/formats/jpeg/jpeg_crop.h), never decoded to
// pixels and encoded again, so it keeps the picture's exact quality and markers.
//
// Such a cut keeps the picture's blocks whole, so the fragments' sides must be whole
// blocks (8 or 16 pixels, by the picture's sampling), except where a fragment ends at
// the picture's own edge. Every check comes before the first file is written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mosaic {

// Cuts the JPEG file at `picture` into `columns` x `rows` fragments (a grid that
// divides the picture evenly, as CheckGrid accepts it) and writes fragment k, counted
// row by row from the top left, to paths[k], each file whole or not at all. The
// picture's coefficients are read on up to `threads` threads, each for its own rows of
// fragments; threads that cannot start leave their rows to the calling thread.
//
// Raises, before any file is written: EInOutError when the picture cannot be read;
// EInvalidGraphic "Cannot cut JPEG fragments without loss: ..." for a picture that is
// not a JPEG file, a damaged one, a grid that does not divide it, and fragments that
// are not whole blocks (the message gives the block size and the nearest grids that
// would work); EOutOfResources when the coefficients do not fit in memory. A file that
// cannot be written raises EFCreateError (the first in the fragments' order); the
// other files are written all the same.
void CutJpegLosslessly(const std::string& picture, int32_t columns, int32_t rows,
                       std::span<const std::string> paths, int threads);

}  // namespace mosaic
