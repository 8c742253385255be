/*
 * Turns a decoder that can only produce a whole picture into a source of row ranges: size limits
 * are checked at construction, the first read decodes under a mutex and keeps either the rows or
 * the error, and copying then runs outside the lock.
 */
#include "platform/formats/whole_picture_rows.h"

#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/graphics/pixel_buffer.h"
#include "platform/memory/available_memory.h"

namespace mosaic {

WholePictureRows::WholePictureRows(const std::string& kind_name, int32_t width, int32_t height, PixelLayout layout,
                                   int64_t held_bytes)
    : width_(width), height_(height), layout_(std::move(layout)), held_bytes_(held_bytes) {
  // Widened before multiplying: 50000 x 50000 at 4 bytes a pixel is 10,000,000,000, past 32 bits.
  const int64_t pixel_bytes = int64_t{width} * height * static_cast<int64_t>(layout_.BytesPerPixel());
  if (width <= 0 || height <= 0) {
    throw EInvalidGraphic("Cannot decode " + kind_name + ": the picture has a side of 0 pixels");
  }
  if (pixel_bytes > kMaxPictureBytes) {
    throw EInvalidGraphic("Cannot decode " + kind_name + ": picture of " + PictureSizeText(width, height) +
                          " is too large to hold in memory");
  }
  CheckMemory();
}

void WholePictureRows::CheckMemory() const {
  CheckMemoryFits(held_bytes_, "to cut a picture of " + PictureSizeText(width_, height_));
}

void WholePictureRows::Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) {
  DecodedRows rows;
  {
    const std::lock_guard lock(decoding_);
    if (error_) std::rethrow_exception(error_);
    if (!decoded_) {
      try {
        // What was available when the file was opened may have gone since.
        CheckMemory();
        rows_ = Decode();
        decoded_ = true;
      } catch (...) {
        // A failed memory check is kept too, so later reads fail even if memory has since been
        // freed.
        error_ = std::current_exception();
        throw;
      }
    }
    rows = rows_;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(width_) * layout_.BytesPerPixel();
  for (int32_t y = first; y < end; ++y) {
    // Row `first` lands at the start of `into`: with first = 100, row 102 goes to 2 * stride. The
    // caller keeps the range within the height; padding between rows is left untouched.
    std::memcpy(into + stride * static_cast<std::size_t>(y - first),
                rows.top_left + rows.stride * static_cast<std::size_t>(y), row_bytes);
  }
}

}  // namespace mosaic
