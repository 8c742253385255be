#include "platform/memory/large_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/base/rounding.h"
#include "platform/system/usable_cores.h"
#include "platform/system/worker_threads.h"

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

// Blocks from this size on are faulted in on several threads and kept once freed.
//
// A fresh page costs its first touch: the system zeroes it and, on a virtual machine
// that hands free memory back to its host, the host must find it again first (for the
// pages another program freed a moment before, up to 4 ms a megabyte here, several
// times the work done on them). On one thread a picture's block waits for its pages
// one after the other, huge or small; touched from several threads at once before the
// work starts, the faults are served side by side: the windows' blocks of a 6000 x 4000
// picture (230 MB) then take about 20 ms where one thread took 100 to 550 ms. Smaller
// blocks are faulted in by their first use: threads would cost more than their pages.
constexpr std::size_t kLeastParallelBlock = std::size_t{16} << 20;
// Each thread touches a piece this size at a time (two huge pages).
constexpr std::size_t kTouchPiece = std::size_t{4} << 20;
constexpr int kMostTouchingThreads = 8;

// Writes a zero into every small page of the mapping `block` of `length` bytes, so that
// its pages are there before it is used. A fresh mapping's bytes are zero and a kept
// one's unspecified, so the block holds what it held.
void FaultIn(uint8_t* block, std::size_t length) {
  if (length < kLeastParallelBlock) return;
  const int pieces = static_cast<int>((length + kTouchPiece - 1) / kTouchPiece);
  const int threads = std::min({UsableCores(), kMostTouchingThreads, pieces});
  RunOnThreads(pieces, threads, [block, length](int piece) {
    const std::size_t first = static_cast<std::size_t>(piece) * kTouchPiece;
    const std::size_t last = std::min(length, first + kTouchPiece);
    for (std::size_t at = first; at < last; at += kSmallPage) static_cast<volatile uint8_t*>(block)[at] = 0;
  });
}

// The last large block freed, kept mapped for the next large block asked for without
// zeroes: the windows free one picture-sized block and at once take another of the same
// size (the preview's composite, then the preview read back from its file), and a kept
// block's pages cost no fault. Its pages are marked free (MADV_FREE), so the system
// counts them available and takes them back when it runs short (a page taken back is a
// fresh zeroed page when next touched). One block at most is kept, and any large block
// that does not take it unmaps it first, so that it never stands in a new one's way
// (an address-space limit counts it).
class KeptBlock {
 public:
  // Keeps the mapping `block` of `length` bytes, unmapping the one kept before; false
  // when it is too small to keep or the system cannot mark its pages free (a private
  // mapping of a file, as a filled block is): unmapping it is then the caller's part.
  bool Keep(uint8_t* block, std::size_t length) noexcept {
    if (length < kLeastParallelBlock || ::madvise(block, length, MADV_FREE) != 0) return false;
    Release(Exchange(block, length));
    return true;
  }

  // The kept block cut to `length` bytes (a whole number of small pages), when it holds
  // that many; otherwise null, the kept block unmapped.
  LargeBlock TakeFor(std::size_t length) noexcept {
    const Mapping kept = Exchange(nullptr, 0);
    if (kept.block == nullptr) return nullptr;
    if (kept.length < length) {
      Release(kept);
      return nullptr;
    }
    if (kept.length > length) ::munmap(kept.block + length, kept.length - length);
    return LargeBlock(kept.block, LargeBlockDeleter{length, nullptr});
  }

  // Unmaps the kept block, if any.
  void Drop() noexcept { Release(Exchange(nullptr, 0)); }

 private:
  struct Mapping {
    uint8_t* block;
    std::size_t length;
  };

  // Puts `block` in the slot and returns what it held. A spin lock: a deleter may not
  // throw, and the slot is held for two stores.
  Mapping Exchange(uint8_t* block, std::size_t length) noexcept {
    while (locked_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    const Mapping earlier{std::exchange(block_, block), std::exchange(length_, length)};
    locked_.clear(std::memory_order_release);
    return earlier;
  }

  static void Release(Mapping mapping) noexcept {
    if (mapping.block != nullptr) ::munmap(mapping.block, mapping.length);
  }

  std::atomic_flag locked_;
  uint8_t* block_ = nullptr;
  std::size_t length_ = 0;
};

KeptBlock& TheKeptBlock() {
  static KeptBlock kept;
  return kept;
}

// A large block: the kept one when it fits and no zeroes are asked for, else a fresh
// mapping; faulted in on several threads when it is large enough.
LargeBlock MapLargeBlock(std::size_t bytes, bool zeroed) {
  LargeBlock block;
  if (zeroed) {
    TheKeptBlock().Drop();
  } else {
    block = TheKeptBlock().TakeFor(RoundUp<std::size_t>(bytes, kSmallPage));
  }
  if (block == nullptr) block = MapHugePages(bytes);
  if (block != nullptr) FaultIn(block.get(), block.get_deleter().mapped_bytes);
  return block;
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
    if (!TheKeptBlock().Keep(block, mapped_bytes)) ::munmap(block, mapped_bytes);
  } else {
    std::free(block);
  }
}

LargeBlock AllocateLargeBlock(std::size_t bytes, bool zeroed) {
  if (bytes >= kHugePage) return MapLargeBlock(bytes, zeroed);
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
