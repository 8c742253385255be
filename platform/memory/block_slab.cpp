/*
 * Shares one allocation among equal slices, handed out front to back.
 */
#include "platform/memory/block_slab.h"

#include <limits>

namespace mosaic {

BlockSlab::BlockSlab(std::size_t bytes, std::size_t count) : bytes_(bytes), left_(0) {
  // Dividing keeps bytes * count from overflowing; returning here leaves left_ at 0, so Next()
  // gives null.
  if (bytes == 0 || count == 0 || count > std::numeric_limits<std::size_t>::max() / bytes) return;
  whole_ = AllocateLargeBlock(bytes * count, /*zeroed=*/false);
  if (whole_ == nullptr) return;
  next_ = whole_.get();
  left_ = count;
}

LargeBlock BlockSlab::Next() {
  if (left_ == 0) return nullptr;
  --left_;
  uint8_t* const slice = next_;
  next_ += bytes_;
  return LargeBlock(slice, LargeBlockDeleter{0, whole_});
}

}  // namespace mosaic
