// Cutting rectangles out of a JPEG file without decoding it to pixels, with TurboJPEG's
// lossless transform (tjTransform with TJXOPT_CROP): each rectangle's file holds the
// picture's own DCT coefficients, entropy-coded anew, so nothing is lost. A rectangle's
// left and top edges lie on the picture's blocks (JpegLayout); its right and bottom
// edges on blocks too, or on the picture's own edges.
//
// Every marker of the picture is copied into each file (the ICC colour profile, so that
// the colours stay right; EXIF and comments, so that nothing about the picture is
// lost): the file is byte for byte that of `jpegtran -copy all -crop WxH+X+Y`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace mosaic {

// What the header of a JPEG file says about its cutting.
struct JpegLayout {
  int32_t width = 0;
  int32_t height = 0;
  // The block a lossless cut keeps whole: 8 pixels a side for grey, and for colour 8
  // times the largest sampling factor (16 x 16 for the common 4:2:0).
  int32_t block_width = 8;
  int32_t block_height = 8;
  // The memory the transform holds for the picture's coefficients.
  int64_t coefficient_bytes = 0;
  // The file's bytes before its coded data (its markers), which every fragment copies.
  int64_t head_bytes = 0;
};

// Reads the header of a whole JPEG file held in memory; raises EInvalidGraphic with
// libjpeg's message when it has none ("Not a JPEG file: starts with 0x89 0x50").
JpegLayout ReadJpegLayout(std::span<const uint8_t> file);

struct CropRectangle {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// A JPEG file that TurboJPEG made, freed with tjFree.
class JpegFileBytes {
 public:
  JpegFileBytes(unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  std::span<const uint8_t> Bytes() const { return {data_.get(), size_}; }

 private:
  struct Free {
    void operator()(unsigned char* data) const;
  };
  std::unique_ptr<unsigned char, Free> data_;
  std::size_t size_;
};

// The files of `rectangles`, in their order, from one reading of the picture's
// coefficients. A damaged picture (also damage that libjpeg would only warn about and
// patch over, and data that decodes to coefficients no 8-bit picture has), a progressive
// one of more than 500 scans and a rectangle off the blocks raise EInvalidGraphic with
// TurboJPEG's or libjpeg's message; nothing is returned then.
std::vector<JpegFileBytes> CropJpeg(std::span<const uint8_t> file, std::span<const CropRectangle> rectangles);

}  // namespace mosaic
