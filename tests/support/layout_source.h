// A picture of any pixel layout made up in the test as it is read: every byte of every
// pixel a function of its place, so that a tile can be compared byte for byte with the
// bytes it should hold without an encoder or a decoder between them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/formats/row_source.h"
#include "platform/graphics/pixel_layout.h"

namespace mosaic::test {

// Byte `k` of pixel (x, y) in a layout of `pixel_bytes` bytes a pixel; a palette index
// (pixel_bytes 1 with a palette of `entries`) stays within the palette.
inline uint8_t MadeUpByte(int32_t x, int32_t y, std::size_t k, const PixelLayout& layout) {
  const auto value = static_cast<uint8_t>(x * 7 + y * 13 + static_cast<int32_t>(k) * 29 + (x * y) % 17);
  if (layout.channels == PixelChannels::kPalette && layout.palette) {
    return static_cast<uint8_t>(value % layout.palette->size());
  }
  return value;
}

// A palette of `count` entries, some transparent.
inline std::shared_ptr<const Palette> MadeUpPalette(int count) {
  Palette palette;
  for (int i = 0; i < count; ++i) {
    palette.push_back(PaletteEntry{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11),
                                   static_cast<uint8_t>(i * i), static_cast<uint8_t>(i % 3 == 0 ? 255 : i * 20)});
  }
  return std::make_shared<const Palette>(std::move(palette));
}

class LayoutSource : public RowSource {
 public:
  // Rows `padding` bytes wider than the pixels' (a source's own stride), read in any
  // order or only in order from row 0.
  LayoutSource(int32_t width, int32_t height, PixelLayout layout, bool any_order, std::size_t padding = 0)
      : width_(width), height_(height), layout_(std::move(layout)), any_order_(any_order), padding_(padding) {}

  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  const PixelLayout& Layout() const override { return layout_; }
  std::size_t Stride() const override { return RowBytes() + padding_; }
  bool AnyOrder() const override { return any_order_; }
  const std::vector<uint8_t>& ColourProfile() const override { return profile_; }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    if (stride < RowBytes() || first < 0 || end > height_ || first > end) throw std::logic_error("bad read");
    if (!any_order_) {
      const std::lock_guard lock(mutex_);
      if (first != next_) throw std::logic_error("rows out of order");
      next_ = end;
    }
    for (int32_t y = first; y < end; ++y) Fill(y, into + stride * static_cast<std::size_t>(y - first));
  }

  std::size_t RowBytes() const { return static_cast<std::size_t>(width_) * layout_.BytesPerPixel(); }
  // The bytes of row y, pixels from x on, `count` pixels.
  std::vector<uint8_t> Expected(int32_t x, int32_t y, int32_t count) const {
    std::vector<uint8_t> row(RowBytes());
    Fill(y, row.data());
    const std::size_t bytes = layout_.BytesPerPixel();
    return {row.begin() + static_cast<std::ptrdiff_t>(x * bytes),
            row.begin() + static_cast<std::ptrdiff_t>((x + count) * bytes)};
  }

 private:
  void Fill(int32_t y, uint8_t* row) const {
    const std::size_t bytes = layout_.BytesPerPixel();
    for (int32_t x = 0; x < width_; ++x) {
      for (std::size_t k = 0; k < bytes; ++k) row[static_cast<std::size_t>(x) * bytes + k] = MadeUpByte(x, y, k, layout_);
    }
  }

  int32_t width_;
  int32_t height_;
  PixelLayout layout_;
  bool any_order_;
  std::size_t padding_;
  std::vector<uint8_t> profile_{'I', 'C', 'C', 0, 1, 2};
  std::mutex mutex_;
  int32_t next_ = 0;
};

}  // namespace mosaic::test
