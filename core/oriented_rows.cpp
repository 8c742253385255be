#include "core/oriented_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/memory/available_memory.h"

namespace mosaic {

namespace {

// Where a row of the upright picture takes its pixels in the stored one: the first
// pixel's place, and the steps in bytes to its next pixel and to the next row's first.
struct Walk {
  std::ptrdiff_t start = 0;
  std::ptrdiff_t pixel_step = 0;
  std::ptrdiff_t row_step = 0;
};

// The stored picture is `width` x `height` pixels of `bytes` each, rows `stride` apart;
// upright pixel (x, y) is stored pixel (sx, sy):
//   2: (w-1-x, y)   3: (w-1-x, h-1-y)   4: (x, h-1-y)
//   5: (y, x)       6: (y, h-1-x)       7: (w-1-y, h-1-x)   8: (w-1-y, x)
Walk WalkOf(int orientation, int32_t width, int32_t height, std::ptrdiff_t bytes, std::ptrdiff_t stride) {
  const std::ptrdiff_t last_column = (width - 1) * bytes, last_row = (height - 1) * stride;
  switch (orientation) {
    case 2: return {last_column, -bytes, stride};
    case 3: return {last_row + last_column, -bytes, -stride};
    case 4: return {last_row, bytes, -stride};
    case 5: return {0, stride, bytes};
    case 6: return {last_row, -stride, bytes};
    case 7: return {last_row + last_column, -stride, -bytes};
    case 8: return {last_column, stride, -bytes};
    default: return {0, bytes, stride};
  }
}

// Copies `count` pixels of Bytes bytes from `from`, `step` bytes apart, to `to` one
// after the other: a fixed size lets the compiler move each pixel in one or two moves.
template <std::size_t Bytes>
void CopyPixels(const uint8_t* from, std::ptrdiff_t step, int32_t count, uint8_t* to) {
  for (int32_t i = 0; i < count; ++i, from += step, to += Bytes) std::memcpy(to, from, Bytes);
}

void CopyPixels(std::size_t bytes, const uint8_t* from, std::ptrdiff_t step, int32_t count, uint8_t* to) {
  switch (bytes) {
    case 1: return CopyPixels<1>(from, step, count, to);
    case 2: return CopyPixels<2>(from, step, count, to);
    case 3: return CopyPixels<3>(from, step, count, to);
    case 4: return CopyPixels<4>(from, step, count, to);
    case 6: return CopyPixels<6>(from, step, count, to);
    case 8: return CopyPixels<8>(from, step, count, to);
    default:
      for (int32_t i = 0; i < count; ++i, from += step, to += bytes) std::memcpy(to, from, bytes);
  }
}

// Mirrors a row of `count` pixels of `bytes` each in place.
void MirrorRow(uint8_t* row, int32_t count, std::size_t bytes) {
  uint8_t* left = row;
  uint8_t* right = row + static_cast<std::size_t>(count - 1) * bytes;
  for (; left < right; left += bytes, right -= bytes) std::swap_ranges(left, left + bytes, right);
}

constexpr int32_t kSquare = 32;

int Valid(int orientation) { return orientation >= 1 && orientation <= 8 ? orientation : 1; }

}  // namespace

OrientedRows::OrientedRows(std::unique_ptr<RowSource> source, int orientation)
    : source_(std::move(source)), orientation_(Valid(orientation)), turned_(orientation_ >= 5) {}

std::size_t OrientedRows::Stride() const {
  if (!Holds()) return source_->Stride();
  return static_cast<std::size_t>(Width()) * Layout().BytesPerPixel();
}

int64_t OrientedRows::PictureBytes() const {
  return static_cast<int64_t>(source_->Stride()) * source_->Height();
}

int64_t OrientedRows::HeldBytes() const {
  return source_->HeldBytes() + (Holds() ? PictureBytes() : 0);
}

const uint8_t* OrientedRows::Held() {
  const std::lock_guard<std::mutex> lock(holding_);
  if (held_error_) std::rethrow_exception(held_error_);
  if (held_) return held_.get();
  try {
    // The cutting has counted these bytes already (HeldBytes); a source read alone
    // checks them here, before they are taken.
    const int64_t bytes = PictureBytes();
    CheckMemoryFits(bytes, "to cut a picture of " + PictureSizeText(Width(), Height()));
    LargeBlock block = AllocateLargeBlock(static_cast<std::size_t>(bytes), false);
    if (!block) {
      throw EOutOfResources("Not enough memory to cut a picture of " + PictureSizeText(Width(), Height()));
    }
    source_->Read(0, source_->Height(), block.get(), source_->Stride());
    held_ = std::move(block);
  } catch (...) {
    held_error_ = std::current_exception();
    throw;
  }
  return held_.get();
}

void OrientedRows::Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) {
  const std::size_t bytes = Layout().BytesPerPixel();
  if (!Holds()) {
    source_->Read(first, end, into, stride);
    if (orientation_ == 2) {
      for (int32_t y = first; y < end; ++y) MirrorRow(into + static_cast<std::size_t>(y - first) * stride, Width(), bytes);
    }
    return;
  }
  const uint8_t* picture = Held();
  const Walk walk = WalkOf(orientation_, source_->Width(), source_->Height(), static_cast<std::ptrdiff_t>(bytes),
                           static_cast<std::ptrdiff_t>(source_->Stride()));
  // In squares of kSquare x kSquare pixels: the rows of a square read the same few
  // cache lines of the stored picture, where whole rows walking down its columns would
  // take a line for every pixel.
  const int32_t width = Width();
  for (int32_t top = first; top < end; top += kSquare) {
    const int32_t bottom = std::min(end, top + kSquare);
    for (int32_t left = 0; left < width; left += kSquare) {
      const int32_t count = std::min(width - left, kSquare);
      for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* from = picture + walk.start + walk.row_step * y + walk.pixel_step * left;
        CopyPixels(bytes, from, walk.pixel_step, count,
                   into + static_cast<std::size_t>(y - first) * stride + static_cast<std::size_t>(left) * bytes);
      }
    }
  }
}

std::unique_ptr<RowSource> Upright(std::unique_ptr<RowSource> source) {
  const int orientation = source->Orientation();
  if (orientation < 2 || orientation > 8) return source;
  return std::make_unique<OrientedRows>(std::move(source), orientation);
}

}  // namespace mosaic
