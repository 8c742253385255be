// The orientation a HEIF or AVIF file gives its primary image, read from the file's
// boxes: libheif applies the image's rotation (`irot`) and mirroring (`imir`) when it
// decodes, and tells neither, so a reader that keeps the picture as stored reads them
// here and reports them as EXIF numbers them.
#pragma once

#include <cstdint>
#include <span>

namespace mosaic {

// The EXIF orientation (1-8, orientation 1 upright) that turns the stored primary
// image as the `irot` and `imir` properties associated with it do, in the order the
// file lists them; 1 when it has none, or when the boxes that would say do not parse.
int HeifOrientation(std::span<const uint8_t> file);

}  // namespace mosaic
