// Many blocks of one size carved out of one large block.
//
// A picture cut into hundreds of fragments needs as many blocks of the same size, each
// a little too small for huge pages on its own: hundreds of allocations whose pages the
// system clears one small page at a time. A slab maps room for all of them at once,
// in huge pages where the system has them, and hands out one slice after the other.
// Each slice is a LargeBlock of its own that keeps the whole block alive, so the block
// goes back when the last slice is freed, however long the slab itself lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/memory/large_block.h"

namespace mosaic {

class BlockSlab {
 public:
  // Room for `count` slices of `bytes` each (both at least 1). When the memory cannot
  // be had, the slab hands out nothing.
  BlockSlab(std::size_t bytes, std::size_t count);

  // The next slice, its bytes unspecified; null once every slice is taken.
  LargeBlock Next();

 private:
  std::size_t bytes_;
  std::size_t left_;
  std::shared_ptr<uint8_t[]> whole_;
  uint8_t* next_ = nullptr;
};

}  // namespace mosaic
