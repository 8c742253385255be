// A source read in order from row 0, for a grid whose rows of tiles overlap or leave
// rows out: such a source cannot go back, nor jump ahead. Rows asked for again come
// from a copy of the last rows read; rows passed over are read into that copy and never
// handed out. The rows asked for must start no lower than the last call's start.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/grid_layout.h"
#include "core/streamed_cutting.h"

namespace mosaic {

// How many rows above the next unread row the rows of tiles of `layout` ask for again
// (0 when no two rows of tiles share a row of pixels).
int32_t RowsReadAgain(const GridLayout& layout);

// True when reading `layout`'s rows of tiles one after another, top-down, is not one
// read of the picture's rows in order: some rows are shared, skipped or left at the
// top.
bool NeedsRowsInOrder(const GridLayout& layout);

class RowsInOrder : public RowSource {
 public:
  // Reads `source` (which outlives this), keeping the last `kept` rows read.
  RowsInOrder(RowSource& source, int32_t kept);

  int32_t Width() const override { return source_.Width(); }
  int32_t Height() const override { return source_.Height(); }
  const PixelLayout& Layout() const override { return source_.Layout(); }
  std::size_t Stride() const override { return source_.Stride(); }
  bool AnyOrder() const override { return false; }
  const std::vector<uint8_t>& ColourProfile() const override { return source_.ColourProfile(); }
  int Orientation() const override { return source_.Orientation(); }
  int64_t ReadBytes() const override { return source_.ReadBytes(); }
  // The source's own, and the copy of the rows kept.
  int64_t HeldBytes() const override { return source_.HeldBytes() + KeptBytes(source_, kept_); }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override;

  // The memory the copy of `kept` rows of `source` takes, in its layout.
  static int64_t KeptBytes(const RowSource& source, int32_t kept) {
    return int64_t{source.Width()} * static_cast<int64_t>(source.Layout().BytesPerPixel()) * (kept + 1);
  }

 private:
  uint8_t* Kept(int32_t row) { return kept_rows_.data() + static_cast<std::size_t>(row % slots_) * row_bytes_; }
  void Keep(int32_t row, const uint8_t* pixels);

  RowSource& source_;
  const int32_t kept_;
  const int32_t slots_;  // at least one, so that a row passed over has a place to go
  const std::size_t row_bytes_;
  std::vector<uint8_t> kept_rows_;
  int32_t next_ = 0;  // the first row the source has not given
};

}  // namespace mosaic
