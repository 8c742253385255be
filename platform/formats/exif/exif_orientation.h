// The orientation a camera or an editor recorded in a picture's EXIF block: the
// Orientation tag (0x0112) of its first image directory (IFD0), numbered as EXIF and
// TIFF number it (1 upright ... 8; see RowSource::Orientation). Readers of every kind
// that carries EXIF (a JPEG file's APP1 segment, a PNG file's eXIf chunk, WebP's and
// HEIF's Exif boxes) ask this one function.
//
// The block is a TIFF structure ("II*\0" little-endian or "MM\0*" big-endian, then the
// offset of IFD0), optionally after the "Exif\0\0" that a JPEG APP1 segment starts
// with. Every offset and count is checked against the block's bytes before it is read,
// and only IFD0 is read (no chain of directories is followed), so a hostile block can
// neither read past its end nor loop.
#pragma once

#include <cstdint>
#include <span>

namespace mosaic {

// 1 to 8; 1 when the block holds no orientation, is damaged, or names a value outside
// 1 to 8.
int ExifOrientation(std::span<const uint8_t> exif);

// Rewrites the block's Orientation value in place to 1 (upright), for a picture whose
// pixels were turned upright with its EXIF kept; the block keeps its size and every
// other byte. False when it holds no Orientation entry or already says 1.
bool MarkExifUpright(std::span<uint8_t> exif);

}  // namespace mosaic
