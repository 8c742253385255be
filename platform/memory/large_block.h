// Large blocks of memory: pictures and whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mosaic {

// Memory for pictures and other large byte blocks. Blocks of 2 MiB and more are mapped
// straight from the system, aligned to 2 MiB and marked for transparent huge pages:
// the system hands them out zeroed, and filling one takes a fraction of the page-fault
// time of ordinary 4 KiB pages. Smaller blocks come from calloc or malloc. The deleter
// remembers the mapped length, so each block goes back the way it came.
// Blocks of 16 MiB and more are faulted in on several threads before they are handed
// out (worker_threads.h; on the calling thread when none starts), since fresh pages
// served one after the other are what a cold run waits for; and the last such block
// freed stays mapped, its pages marked free for the system to take back, for the next
// one asked for unzeroed that it holds (large_block.cpp says why and what it saves).
// A slice of a block slab (block_slab.h) frees nothing itself: it holds the whole
// block, which goes back when its last slice does.
struct LargeBlockDeleter {
  std::size_t mapped_bytes = 0;  // 0: the block came from malloc (or is a slice)
  std::shared_ptr<uint8_t[]> whole;  // set for a slice of a slab
  void operator()(uint8_t* block) const noexcept;
};
using LargeBlock = std::unique_ptr<uint8_t[], LargeBlockDeleter>;

// A block of `bytes` (at least 1), zeroed or left as it is; null when the memory cannot
// be had.
LargeBlock AllocateLargeBlock(std::size_t bytes, bool zeroed);

// A block of `bytes` (at least 1) whose every byte is `value`; null when the memory
// cannot be had. A large one is one piece of 1 MiB of shared memory filled once and
// mapped again and again, privately: it costs that piece until it is written, and each
// page written then gets a copy of its own, so a blank picture of any size costs
// nothing until it is drawn on. The block is mapped like any other (the deleter unmaps
// it).
LargeBlock AllocateFilledBlock(std::size_t bytes, uint8_t value);

}  // namespace mosaic
