// A picture read a band of rows at a time, top-down: what every reader of a kind that
// is cut gives the cutting (core/streamed_cutting.h), so the cutting never holds a
// picture whole unless its kind decodes only whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/pixel_layout.h"

namespace mosaic {

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // The layout of the rows Read gives: kBgr8 for BMP and JPEG pictures, the picture's
  // own for the other kinds. Fixed from the source's opening on.
  virtual const PixelLayout& Layout() const { return kBgr8; }
  // The row stride of the buffers that the source fills fastest (at least Width() times
  // the layout's bytes a pixel).
  virtual std::size_t Stride() const { return static_cast<std::size_t>(Width()) * Layout().BytesPerPixel(); }
  // True when Read may be called for any rows, from several threads at once; false
  // when it takes the rows in order from row 0, one call at a time.
  virtual bool AnyOrder() const = 0;
  // The rows from `first` up to `end` into `into`, rows `stride` bytes apart. Raises
  // the reader's error for a file that does not decode or cannot be read.
  virtual void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) = 0;
  // The memory one Read holds while it runs, beside the rows it fills, and what the
  // source takes at its first Read and holds to its end whatever is read (a
  // progressive JPEG picture's coefficients, a picture decoded only whole).
  virtual int64_t ReadBytes() const { return 0; }
  virtual int64_t HeldBytes() const { return 0; }
  // The picture's colour profile (ICC), empty when it has none.
  virtual const std::vector<uint8_t>& ColourProfile() const {
    static const std::vector<uint8_t> none;
    return none;
  }
  // The orientation the picture was stored in, as EXIF and TIFF number it: 1 upright
  // (also when the file says nothing), 2 mirrored left to right, 3 turned half round,
  // 4 mirrored top to bottom, 5 transposed, 6 turned a quarter clockwise to be upright
  // (stored lying on its left side), 7 transversed, 8 turned a quarter anticlockwise.
  virtual int Orientation() const { return 1; }
};

}  // namespace mosaic
