// Reading BMP files: a strict reader of every common variant.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/graphics/graphic.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

class FileReader;

// Decodes a BMP file held in memory: 1, 4, 8, 16, 24 and 32 bits per pixel, RLE4 and
// RLE8, bit fields, top-down rows, the 12-byte OS/2 header and the version 4 and 5
// headers. Every field, offset, palette index and RLE command is checked against the
// file's length and the picture's bounds; a damaged file raises EInvalidGraphic saying
// what is wrong. Pixels an RLE stream skips stay black.
std::shared_ptr<PixelBuffer> DecodeBmp(std::span<const uint8_t> file);

// The same for a file on disk, read as it is decoded: the headers first, then the pixel
// rows a chunk of about 1 MiB at a time straight into the picture, so that the file's
// bytes are never all in memory beside it (an RLE stream is read whole). Same checks,
// same pictures, same messages; a failed read raises the reader's EInOutError.
std::shared_ptr<PixelBuffer> DecodeBmp(const FileReader& file);

// A BMP file on disk read a band of rows at a time, for a cutting that never holds the
// whole picture: the headers are read and checked as DecodeBmp checks them (but for the
// most bytes a picture held whole may take: only the sides are limited), then each
// band of rows is fetched with positioned reads (a bottom-up file from its end) and
// decoded straight into the caller's buffer. Run-length coded pictures (RLE4, RLE8)
// cannot be entered in the middle and are decoded whole when opened. The rows are
// those of DecodeBmp, byte for byte.
class BmpRows {
 public:
  // `file` outlives this reader. Raises DecodeBmp's errors.
  explicit BmpRows(const FileReader& file);
  ~BmpRows();
  BmpRows(const BmpRows&) = delete;
  BmpRows& operator=(const BmpRows&) = delete;

  int32_t Width() const;
  int32_t Height() const;
  // The row stride of a buffer into which 24-bit rows are read in place, without a
  // copy: the file's padded row (for other kinds the width * 3).
  std::size_t Stride() const;
  // The memory one Read holds beside the rows it fills: a chunk of the file's rows of
  // another depth. (A run-length coded picture is decoded, and its memory checked,
  // when the reader is made.)
  int64_t ReadBytes() const;
  // The picture's rows from `first` up to `end`, top-down, into `into`, rows `stride`
  // (at least Width() * 3) bytes apart. Any rows, from several threads at once. A
  // failed read raises the reader's EInOutError.
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) const;

 private:
  struct Reader;
  const FileReader& file_;
  std::unique_ptr<Reader> reader_;
  std::shared_ptr<PixelBuffer> whole_;  // a run-length coded picture, decoded when opened
};

// The picture of a BMP file on disk, as a 24-bit bitmap.
std::unique_ptr<TGraphic> LoadBitmapGraphic(const FileReader& file);

}  // namespace mosaic
