#include "pixel_buffer.h"

#include <sys/mman.h>

#include <cstring>
#include <string>

#include "errors.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;

std::size_t RoundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

// A mapping holding `bytes`, starting on a huge-page boundary so that every whole 2 MiB
// of it can be one huge page; null when it cannot be had. The mapping is zeroed by the
// system either way. It ends at the next small page: a last huge page would hold up to
// 2 MiB that the block does not use.
LargeBlock MapHugePages(std::size_t bytes) {
  const std::size_t length = RoundUp(bytes, kSmallPage);
  // Mapping one huge page more than needed leaves room to start on a boundary; the
  // unused head and tail go back at once.
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* const start = static_cast<uint8_t*>(mapped);
  auto* const aligned = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
  if (aligned != start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  ::munmap(aligned + length, static_cast<std::size_t>(start + length + kHugePage - (aligned + length)));
  // Only a hint: where huge pages are switched off the block still works with small ones.
  ::madvise(aligned, length, MADV_HUGEPAGE);
  return LargeBlock(aligned, LargeBlockDeleter{length});
}

std::string SizeText(int64_t width, int64_t height) {
  return std::to_string(width) + " × " + std::to_string(height) + " pixels";
}

// A buffer of width x height pixels whose bytes are zeroed or left as they are (for a
// copy that overwrites them at once). Never holds a null pointer, even for 0 x 0.
std::shared_ptr<PixelBuffer> NewBuffer(int32_t width, int32_t height, bool zeroed) {
  const int64_t bytes = int64_t{width} * height * 3;
  if (width < 0 || height < 0) {
    throw EOutOfResources("Invalid picture size (" + SizeText(width, height) + ")");
  }
  if (width > kMaxPictureSide || height > kMaxPictureSide || bytes > kMaxPictureBytes) {
    throw EOutOfResources("Picture too large (" + SizeText(width, height) + ")");
  }
  auto buffer = std::make_shared<PixelBuffer>();
  buffer->data = AllocateLargeBlock(static_cast<std::size_t>(bytes), zeroed);
  if (buffer->data == nullptr) {
    throw EOutOfResources("Not enough memory for a picture of " + SizeText(width, height));
  }
  buffer->width = width;
  buffer->height = height;
  return buffer;
}

}  // namespace

void LargeBlockDeleter::operator()(uint8_t* block) const noexcept {
  if (mapped_bytes > 0) {
    ::munmap(block, mapped_bytes);
  } else {
    std::free(block);
  }
}

LargeBlock AllocateLargeBlock(std::size_t bytes, bool zeroed) {
  if (bytes >= kHugePage) return MapHugePages(bytes);
  const std::size_t size = bytes > 0 ? bytes : 1;
  return LargeBlock(static_cast<uint8_t*>(zeroed ? std::calloc(size, 1) : std::malloc(size)));
}

std::shared_ptr<PixelBuffer> PixelBuffer::Allocate(int32_t width, int32_t height) {
  return NewBuffer(width, height, /*zeroed=*/true);
}

std::shared_ptr<PixelBuffer> PixelBuffer::AllocateUninitialized(int32_t width, int32_t height) {
  return NewBuffer(width, height, /*zeroed=*/false);
}

std::shared_ptr<PixelBuffer> PixelBuffer::Clone() const {
  auto copy = AllocateUninitialized(width, height);
  if (ByteCount() > 0) std::memcpy(copy->data.get(), data.get(), ByteCount());
  copy->alpha = alpha;
  return copy;
}
