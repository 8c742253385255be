// A picture's rows in another layout than its own (platform/graphics/pixel_conversion.h),
// for a fragment kind that cannot hold the picture's: each band is converted where the
// source has read it, row by row, so no second copy of a band is ever made. The buffers
// it fills are as wide as the larger of the two layouts' rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/formats/row_source.h"
#include "platform/graphics/color.h"
#include "platform/graphics/pixel_layout.h"

namespace mosaic {

class ConvertedRows : public RowSource {
 public:
  // The rows of `source` (which outlives this) in `layout`, one that ConvertRow takes
  // from the source's; pixels not opaque laid on `background` when `layout` is kBgr8.
  ConvertedRows(RowSource& source, PixelLayout layout, TColor background);

  int32_t Width() const override { return source_.Width(); }
  int32_t Height() const override { return source_.Height(); }
  const PixelLayout& Layout() const override { return layout_; }
  std::size_t Stride() const override { return stride_; }
  bool AnyOrder() const override { return source_.AnyOrder(); }
  int64_t ReadBytes() const override { return source_.ReadBytes(); }
  int64_t HeldBytes() const override { return source_.HeldBytes(); }
  const std::vector<uint8_t>& ColourProfile() const override { return source_.ColourProfile(); }
  int Orientation() const override { return source_.Orientation(); }
  // `stride` is at least Stride() bytes.
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override;

 private:
  RowSource& source_;
  const PixelLayout layout_;
  const TColor background_;
  const std::size_t stride_;
};

}  // namespace mosaic
