/*
 * Turns requests for overlapping or spaced rows into one forward read of the source. The layout
 * checks tell whether that is needed and how many rows to keep. Each read copies kept rows, passes
 * over skipped ones, then reads new rows straight into the caller's buffer.
 */
#include "core/rows_in_order.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace mosaic {

int32_t RowsReadAgain(const GridLayout& layout) {
  int32_t again = 0;
  for (std::size_t r = 1; r < layout.rows.size(); ++r) {
    // A row ending at 10 followed by one starting at 8 gives 2; a gap gives a negative number,
    // which the 0 outweighs.
    again = std::max(again, layout.rows[r - 1].End() - layout.rows[r].start);
  }
  return again;
}

bool NeedsRowsInOrder(const GridLayout& layout) {
  if (layout.rows.empty() || layout.rows.front().start != 0) return !layout.rows.empty();
  for (std::size_t r = 1; r < layout.rows.size(); ++r) {
    if (layout.rows[r].start != layout.rows[r - 1].End()) return true;
  }
  return false;
}

RowsInOrder::RowsInOrder(RowSource& source, int32_t kept)
    : source_(source),
      kept_(kept),
      slots_(std::max(kept, 1)),
      row_bytes_(static_cast<std::size_t>(source.Width()) * source.Layout().BytesPerPixel()),
      kept_rows_(static_cast<std::size_t>(slots_) * row_bytes_) {}

void RowsInOrder::Keep(int32_t row, const uint8_t* pixels) {
  if (pixels != Kept(row)) std::memcpy(Kept(row), pixels, row_bytes_);
}

void RowsInOrder::Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) {
  // With 3 rows kept and next_ at 10, rows 7 to 9 remain; older slots have been reused.
  if (first < next_ - kept_) {
    throw std::logic_error("Cannot read rows " + std::to_string(first) + " again: only " + std::to_string(kept_) +
                            " rows are kept");
  }
  // Rows read before, from the copy.
  for (int32_t row = first; row < std::min(end, next_); ++row) {
    std::memcpy(into + stride * static_cast<std::size_t>(row - first), Kept(row), row_bytes_);
  }
  // Rows passed over, one at a time into the copy.
  for (; next_ < first; ++next_) source_.Read(next_, next_ + 1, Kept(next_), row_bytes_);
  if (end <= next_) return;
  uint8_t* const fresh = into + stride * static_cast<std::size_t>(next_ - first);
  source_.Read(next_, end, fresh, stride);
  // A read shorter than kept_ leaves older rows in their slots: going from 8 to 10 with 3 kept
  // fills slots 2 and 0, and row 7 stays in slot 1.
  for (int32_t row = std::max(next_, end - kept_); row < end; ++row) {
    Keep(row, fresh + stride * static_cast<std::size_t>(row - next_));
  }
  next_ = end;
}

}  // namespace mosaic
