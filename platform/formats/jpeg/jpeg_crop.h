// Cutting rectangles out of a JPEG file without decoding it to pixels: the picture's
// DCT coefficients are read once (libjpeg's jpeg_read_coefficients) and then only read,
// and each rectangle's file is encoded from its own copy of the blocks it covers
// (jpeg_write_coefficients), on any thread, several at once. Each file holds the
// picture's own coefficients, entropy-coded anew, so nothing is lost. A rectangle's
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
  // The memory the picture's coefficients take once read.
  int64_t coefficient_bytes = 0;
  // The file's bytes before its coded data (its markers), which every fragment copies.
  int64_t head_bytes = 0;
  // The coefficients of one block of the cut (a unit of the interleaving), all
  // components together.
  int64_t unit_bytes = 0;
  // Of a file without restart markers read in bands: the bytes its pre-scan holds.
  int64_t scan_bytes = 0;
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

// A JPEG file that libjpeg's memory destination made, freed with free().
class JpegFileBytes {
 public:
  JpegFileBytes() = default;
  JpegFileBytes(unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  std::span<const uint8_t> Bytes() const { return {data_.get(), size_}; }

 private:
  struct Free {
    void operator()(unsigned char* data) const;
  };
  std::unique_ptr<unsigned char, Free> data_;
  std::size_t size_ = 0;
};

// The coefficients of one JPEG picture, read whole and then shared read-only by the
// rectangles cut from them, which may be cut while the rows below them are still read.
class JpegCoefficients {
 public:
  // Reads the header of `file`, which must outlive the object; raises EInvalidGraphic
  // with libjpeg's message when it has none.
  explicit JpegCoefficients(std::span<const uint8_t> file);
  ~JpegCoefficients();
  JpegCoefficients(const JpegCoefficients&) = delete;
  JpegCoefficients& operator=(const JpegCoefficients&) = delete;

  const JpegLayout& Layout() const { return layout_; }

  struct Source;

  // Reads every coefficient, once: a file with restart markers at rows of MCUs in bands
  // on up to `threads` threads at once, a file of one sequential Huffman scan without
  // them too from the rows its entropy pre-scan finds (on 3 threads or more: on 2 the
  // reading in one piece, beside which the first fragments are encoded, is faster), any
  // other in one piece (as is one whose bands fail, so that its damage is told as the
  // one-piece reading tells it). A damaged picture (also damage that libjpeg would only
  // warn about and patch over) and a progressive one of more than 500 scans raise
  // EInvalidGraphic with libjpeg's message.
  void Read(int threads);

  // The file of `rectangle`, once Read has read its rows (it waits for them); safe to
  // call on several threads at once, also while Read runs. A rectangle off the blocks
  // or outside the picture, and coefficients no 8-bit picture has (which libjpeg would
  // encode into a file that does not decode), raise EInvalidGraphic, and so does a Read
  // that fails.
  JpegFileBytes Crop(const CropRectangle& rectangle) const;

  // For tests: the bands the last Read read the coefficients in (1: in one piece).
  int BandsRead() const;

 private:
  void WaitForRows(int32_t end) const;

  std::unique_ptr<Source> source_;
  std::span<const uint8_t> file_;
  JpegLayout layout_;
};

// The memory one Crop of a rectangle of `width` x `height` pixels holds beside its
// file: its copy of the blocks and the encoder's own.
int64_t JpegCropBytes(const JpegLayout& layout, int32_t width, int32_t height);

// The memory the reading of the coefficients on `threads` threads holds beside them: of
// a file without restart markers read in bands, its pre-scan and each band's re-made data.
int64_t JpegReadingBytes(const JpegLayout& layout, int threads);

// The files of `rectangles`, in their order, from one reading of the picture's
// coefficients (in bands on up to `threads` threads where it can), encoded on up to
// `threads` threads as their rows are read (those that cannot start leave
// their share to the calling thread). Raises EInvalidGraphic as JpegCoefficients and
// its Crop do (the first failure in the rectangles' order); nothing is returned then.
std::vector<JpegFileBytes> CropJpeg(std::span<const uint8_t> file, std::span<const CropRectangle> rectangles,
                                    int threads = 1);

}  // namespace mosaic
