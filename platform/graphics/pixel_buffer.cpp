#include "platform/graphics/pixel_buffer.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/memory/available_memory.h"

namespace mosaic {

namespace {

// A buffer of width x height pixels whose bytes are zeroed or left as they are (for a
// copy that overwrites them at once). Never holds a null pointer, even for 0 x 0.
std::shared_ptr<PixelBuffer> NewBuffer(int32_t width, int32_t height, bool zeroed) {
  const int64_t bytes = int64_t{width} * height * 3;
  if (width < 0 || height < 0) {
    throw EOutOfResources("Invalid picture size (" + PictureSizeText(width, height) + ")");
  }
  if (width > kMaxPictureSide || height > kMaxPictureSide || bytes > kMaxPictureBytes) {
    throw EOutOfResources("Picture too large (" + PictureSizeText(width, height) + ")");
  }
  CheckMemoryFits(bytes, "for a picture of " + PictureSizeText(width, height));
  auto buffer = std::make_shared<PixelBuffer>();
  buffer->data = AllocateLargeBlock(static_cast<std::size_t>(bytes), zeroed);
  if (buffer->data == nullptr) {
    throw EOutOfResources("Not enough memory for a picture of " + PictureSizeText(width, height));
  }
  buffer->width = width;
  buffer->height = height;
  return buffer;
}

}  // namespace

std::shared_ptr<PixelBuffer> PixelBuffer::Allocate(int32_t width, int32_t height) {
  return NewBuffer(width, height, /*zeroed=*/true);
}

std::shared_ptr<PixelBuffer> PixelBuffer::AllocateUninitialized(int32_t width, int32_t height) {
  return NewBuffer(width, height, /*zeroed=*/false);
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
