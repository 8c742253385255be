#include "platform/memory/large_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// The piece a filled block repeats, and the smallest block worth repeating it for.
constexpr std::size_t kFillPiece = std::size_t{1} << 20;
constexpr std::size_t kLeastRepeatedBlock = 4 * kFillPiece;

// A shared-memory file of kFillPiece bytes of `value`; -1 when the system makes none.
int FilledPieceFile(uint8_t value) {
  const int fd = ::memfd_create("mosaic-fill", MFD_CLOEXEC);
  if (fd < 0) return -1;
  void* piece = ::ftruncate(fd, kFillPiece) == 0
                    ? ::mmap(nullptr, kFillPiece, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                    : MAP_FAILED;
  if (piece == MAP_FAILED) {
    ::close(fd);
    return -1;
  }
  std::memset(piece, value, kFillPiece);
  ::munmap(piece, kFillPiece);
  return fd;
}

// `length` bytes (a whole number of small pages) of private mappings of the piece in
// `fd`, one after the other in one range; null when the range cannot be had.
LargeBlock MapRepeatedPiece(int fd, std::size_t length) {
  void* range = ::mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) return nullptr;
  auto* const start = static_cast<uint8_t*>(range);
  for (std::size_t at = 0; at < length; at += kFillPiece) {
    const std::size_t part = std::min(kFillPiece, length - at);
    if (::mmap(start + at, part, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
      ::munmap(start, length);
      return nullptr;
    }
  }
  return LargeBlock(start, LargeBlockDeleter{length, nullptr});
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


LargeBlock AllocateFilledBlock(std::size_t bytes, uint8_t value) {
  if (bytes >= kLeastRepeatedBlock) {
    if (const int fd = FilledPieceFile(value); fd >= 0) {
      LargeBlock block = MapRepeatedPiece(fd, RoundUp<std::size_t>(bytes, kSmallPage));
      ::close(fd);  // the mappings keep the piece
      if (block != nullptr) return block;
    }
  }
  // A small block, or a system that cannot map the piece: filled byte by byte.
  LargeBlock block = AllocateLargeBlock(bytes, /*zeroed=*/false);
  if (block != nullptr) std::memset(block.get(), value, bytes > 0 ? bytes : 1);
  return block;
}

}  // namespace mosaic
