/*
 * Passes a source's rows on in another pixel layout, converting each band inside the caller's own
 * buffer.
 */
#include "core/converted_rows.h"

#include <algorithm>
#include <stdexcept>

#include "platform/graphics/pixel_conversion.h"

namespace mosaic {

// layout_ is declared before stride_, so it is already set here; the moved-from parameter must not
// be used.
ConvertedRows::ConvertedRows(RowSource& source, PixelLayout layout, TColor background)
    : source_(source),
      layout_(std::move(layout)),
      background_(background),
      stride_(std::max(source.Stride(), static_cast<std::size_t>(source.Width()) * layout_.BytesPerPixel())) {
  if (!Converts(source.Layout(), layout_)) throw std::logic_error("Rows cannot be converted into this layout");
}

void ConvertedRows::Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) {
  source_.Read(first, end, into, stride);
  for (int32_t y = 0; y < end - first; ++y) {
    // Source and result share this row, so the stride must fit both.
    uint8_t* const row = into + stride * static_cast<std::size_t>(y);
    ConvertRow(source_.Layout(), layout_, row, Width(), row, background_);
  }
}

}  // namespace mosaic
