// The pixels of every raster picture in the system.
//
// Memory layout: 3 bytes per pixel in blue, green, red order; rows top-down (row 0 is
// the top of the picture); row stride exactly width * 3 bytes, no padding. Rows are
// flipped to bottom-up and padded to 4 bytes only when written as a BMP file.
// Pictures that carry transparency (icons, metafiles) also hold one alpha byte per
// pixel, top-down, stride width; opaque pictures leave `alpha` empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/memory/large_block.h"

namespace mosaic {

// Largest side accepted anywhere, and the most bytes one picture may take (1 gigapixel).
inline constexpr int32_t kMaxPictureSide = 65535;
inline constexpr std::int64_t kMaxPictureBytes = std::int64_t{3} << 30;

struct PixelBuffer {
  int32_t width = 0;
  int32_t height = 0;
  LargeBlock data;
  std::vector<uint8_t> alpha;

  // A zeroed (black) picture. Sizes are checked in 64 bits before anything is allocated:
  // a negative or oversized picture, one larger than the memory the system reports
  // available (CheckMemoryFits), or one the memory cannot hold, raises EOutOfResources
  // naming its size.
  static std::shared_ptr<PixelBuffer> Allocate(int32_t width, int32_t height);

  // The same with unspecified pixel values, for a picture that is overwritten at once.
  static std::shared_ptr<PixelBuffer> AllocateUninitialized(int32_t width, int32_t height);

  // A picture whose every byte is `value` (0xFF: white), sized and checked as Allocate,
  // but not against the memory available: its pages cost nothing until they are
  // written (AllocateFilledBlock, large_block.h).
  static std::shared_ptr<PixelBuffer> Filled(int32_t width, int32_t height, uint8_t value);

  // A picture of width x height pixels in `block`, which holds at least
  // width * height * 3 bytes, with its bytes as they are.
  static std::shared_ptr<PixelBuffer> InBlock(int32_t width, int32_t height, LargeBlock block);

  // A deep copy, alpha included.
  std::shared_ptr<PixelBuffer> Clone() const;

  std::size_t Stride() const { return static_cast<std::size_t>(width) * 3; }
  std::size_t ByteCount() const { return Stride() * static_cast<std::size_t>(height); }
  uint8_t* Row(int32_t y) { return data.get() + Stride() * static_cast<std::size_t>(y); }
  const uint8_t* Row(int32_t y) const { return data.get() + Stride() * static_cast<std::size_t>(y); }
};

}  // namespace mosaic
