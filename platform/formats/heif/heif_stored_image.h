// The orientation a HEIF or AVIF file gives its primary image, read from the file's
// boxes: libheif applies the image's rotation (`irot`), mirroring (`imir`) and crop
// (`clap`) when it decodes and tells none of them, so a reader that keeps the picture
// as stored reads them here.
#pragma once

#include <cstdint>
#include <span>

namespace mosaic {

struct HeifStoredImage {
  // The EXIF orientation (1-8, 1 upright) that turns the stored image as the `irot`
  // and `imir` properties associated with it do, in the order the file lists them.
  int orientation = 1;
  // It has a clean aperture (`clap`): its stored pixels reach past the picture.
  bool cropped = false;
};

// What the file says of its primary image; orientation 1, not cropped, where the boxes
// that would say are missing or do not parse.
HeifStoredImage ReadHeifStoredImage(std::span<const uint8_t> file);

}  // namespace mosaic
