/*
 * Builds the expected file front to back, the header fields first and then the pixels, fetching
 * each colour through a callback. The tile overload shifts the coordinates and passes them to the
 * same code. Both sizes are worked out before the first byte is written, so no header field has to
 * be patched afterwards.
 */
#include "support/expected_bmp.h"

#include "support/byte_writer.h"
#include "support/sample_files.h"

namespace mosaic {

std::vector<uint8_t> ExpectedBmp(int32_t width, int32_t height,
                                 const std::function<TColor(int32_t x, int32_t y)>& colour) {
  // Rounds the row up to a multiple of 4: width 5 has 15 colour bytes and (15 + 3) / 4 * 4 = 16,
  // so one pad byte follows; width 4 has 12 and needs none.
  const uint32_t row_size = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
  const uint32_t data_size = row_size * static_cast<uint32_t>(height);
  ByteWriter out;
  out.U8('B');
  out.U8('M');
  out.U32(54 + data_size);
  out.U32(0);  // two reserved words
  out.U32(54);
  out.U32(40);
  out.I32(width);
  out.I32(height);
  out.U16(1);
  out.U16(24);
  out.U32(0);
  out.U32(data_size);
  for (int field = 0; field < 4; ++field) out.U32(0);  // resolutions, colours
  for (int32_t y = height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < width; ++x) {
      const TColor c = colour(x, y);
      out.U8(BlueOf(c));
      out.U8(GreenOf(c));
      out.U8(RedOf(c));
    }
    for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < row_size; ++pad) out.U8(0);
  }
  return out.Take();
}

std::vector<uint8_t> ExpectedBmp(const PixelBuffer& picture, int32_t left, int32_t top, int32_t width,
                                 int32_t height) {
  return ExpectedBmp(width, height, [&](int32_t x, int32_t y) { return ColorAt(picture, left + x, top + y); });
}

}  // namespace mosaic
