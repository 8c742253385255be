#include "platform/memory/large_block.h"

#include <sys/mman.h>

#include <cstdlib>

#include "platform/base/rounding.h"

namespace mosaic {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;

// A mapping holding `bytes`, starting on a huge-page boundary so that every whole 2 MiB
// of it can be one huge page; null when it cannot be had. The mapping is zeroed by the
// system either way. It ends at the next small page: a last huge page would hold up to
// 2 MiB that the block does not use.
LargeBlock MapHugePages(std::size_t bytes) {
  const std::size_t length = RoundUp<std::size_t>(bytes, kSmallPage);
  // Mapping one huge page more than needed leaves room to start on a boundary; the
  // unused head and tail go back at once.
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* const start = static_cast<uint8_t*>(mapped);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
  auto* const aligned = reinterpret_cast<uint8_t*>(RoundUp<std::uintptr_t>(address, kHugePage));
  if (aligned != start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  ::munmap(aligned + length, static_cast<std::size_t>(start + length + kHugePage - (aligned + length)));
  // Only a hint: where huge pages are switched off the block still works with small ones.
  ::madvise(aligned, length, MADV_HUGEPAGE);
  return LargeBlock(aligned, LargeBlockDeleter{length, nullptr});
}

}  // namespace

void LargeBlockDeleter::operator()(uint8_t* block) const noexcept {
  if (whole != nullptr) return;  // the slab's block goes with its last slice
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

}  // namespace mosaic
