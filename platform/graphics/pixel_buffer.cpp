#include "platform/graphics/pixel_buffer.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/memory/available_memory.h"

namespace mosaic {

namespace {

// The bytes of a picture of width x height pixels; raises EOutOfResources for a
// negative or oversized one.
int64_t CheckedByteCount(int32_t width, int32_t height) {
  const int64_t bytes = int64_t{width} * height * 3;
  if (width < 0 || height < 0) {
    throw EOutOfResources("Invalid picture size (" + PictureSizeText(width, height) + ")");
  }
  if (width > kMaxPictureSide || height > kMaxPictureSide || bytes > kMaxPictureBytes) {
    throw EOutOfResources("Picture too large (" + PictureSizeText(width, height) + ")");
  }
  return bytes;
}

// A buffer of width x height pixels holding `block` (null: the memory could not be had).
std::shared_ptr<PixelBuffer> BufferIn(int32_t width, int32_t height, LargeBlock block) {
  if (block == nullptr) {
    throw EOutOfResources("Not enough memory for a picture of " + PictureSizeText(width, height));
  }
  return PixelBuffer::InBlock(width, height, std::move(block));
}

// A buffer of width x height pixels whose bytes are zeroed or left as they are (for a
// copy that overwrites them at once). Never holds a null pointer, even for 0 x 0.
std::shared_ptr<PixelBuffer> NewBuffer(int32_t width, int32_t height, bool zeroed) {
  const int64_t bytes = CheckedByteCount(width, height);
  CheckMemoryFits(bytes, "for a picture of " + PictureSizeText(width, height));
  return BufferIn(width, height, AllocateLargeBlock(static_cast<std::size_t>(bytes), zeroed));
}

}  // namespace

std::shared_ptr<PixelBuffer> PixelBuffer::Allocate(int32_t width, int32_t height) {
  return NewBuffer(width, height, /*zeroed=*/true);
}

std::shared_ptr<PixelBuffer> PixelBuffer::AllocateUninitialized(int32_t width, int32_t height) {
  return NewBuffer(width, height, /*zeroed=*/false);
}

std::shared_ptr<PixelBuffer> PixelBuffer::Filled(int32_t width, int32_t height, uint8_t value) {
  const int64_t bytes = CheckedByteCount(width, height);
  return BufferIn(width, height, AllocateFilledBlock(static_cast<std::size_t>(bytes), value));
}

std::shared_ptr<PixelBuffer> PixelBuffer::InBlock(int32_t width, int32_t height, LargeBlock block) {
  auto buffer = std::make_shared<PixelBuffer>();
  buffer->width = width;
  buffer->height = height;
  buffer->data = std::move(block);
  return buffer;
}

std::shared_ptr<PixelBuffer> PixelBuffer::Clone() const {
  auto copy = AllocateUninitialized(width, height);
  if (ByteCount() > 0) std::memcpy(copy->data.get(), data.get(), ByteCount());
  copy->alpha = alpha;
  return copy;
}

}  // namespace mosaic
