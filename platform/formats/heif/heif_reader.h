// Reading HEIF and AVIF files with libheif, for mosaic-cut: the primary image, as
// stored. libheif's transformations are turned off, so the rows are the stored pixels
// and the picture's `irot` and `imir` become its Orientation (heif_stored_image.h), as
// an EXIF orientation would be (a picture cropped by a clean aperture, whose stored
// pixels reach past it, and a turned picture with alpha, whose alpha libheif joins to
// its colours only once both are turned, are read as libheif shows them instead:
// cropped and upright, orientation 1). An image of 8 bits a sample is read as RGB (RGBA with an
// alpha plane); one of 10 or 12 bits as 16-bit RGB(A), each value v of b bits scaled
// exactly to (v << (16 - b)) | (v >> (2b - 16)): black stays 0, white becomes 65535,
// and v >> (16 - b) gives the stored value back, so nothing is lost and a 16-bit kind
// (PNG, TIFF) shows it at its brightness. The picture's ICC profile goes with its rows;
// a colour description of the `nclx` kind has no ICC form and is left out. libheif
// decodes whole pictures only, on the calling thread (none of its own).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/formats/row_source.h"

namespace mosaic {

class FileReader;

// An ISO base media file ("ftyp") of a HEIF brand: heic, heix, hevc, hevx, heim, heis,
// mif1 or msf1 (a general image file that names no AVIF brand among its first ones).
bool SniffHeif(std::span<const uint8_t> head);
// Of an AVIF brand: avif, avis, or mif1 / msf1 naming avif among its first brands.
bool SniffAvif(std::span<const uint8_t> head);

// The primary image of `file`; its header is read now, its pixels at the first Read.
// Raises EInvalidGraphic "Cannot decode HEIF: reason" (libheif's message), the memory
// refusals of WholePictureRows and the file's read errors.
std::unique_ptr<RowSource> OpenHeifRows(std::unique_ptr<FileReader> file);

}  // namespace mosaic
