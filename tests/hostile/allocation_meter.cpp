#include "hostile/allocation_meter.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace {

std::atomic<int64_t> current{0};
std::atomic<int64_t> peak{0};

void Add(std::size_t bytes) {
  const int64_t now = current.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed) +
                      static_cast<int64_t>(bytes);
  int64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void Remove(std::size_t bytes) { current.fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed); }

}  // namespace

namespace allocation_meter {

void Reset() { peak.store(current.load(std::memory_order_relaxed), std::memory_order_relaxed); }
int64_t Current() { return current.load(std::memory_order_relaxed); }
int64_t Peak() { return peak.load(std::memory_order_relaxed); }

}  // namespace allocation_meter

// Large pictures are mapped straight from the system, past the allocator, so mappings
// count too: every mmap and munmap called from outside the C library (which maps for
// its own allocator internally, counted above) goes through these, straight to the
// system calls.
namespace {

std::size_t Pages(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

extern "C" {

void* mmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
  void* mapped = reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
  if (mapped != MAP_FAILED) Add(Pages(length));
  return mapped;
}
void* mmap64(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
  return mmap(address, length, protection, flags, fd, offset);
}
int munmap(void* address, std::size_t length) {
  const int result = static_cast<int>(syscall(SYS_munmap, address, length));
  if (result == 0) Remove(Pages(length));
  return result;
}

}  // extern "C"

// gcc says __SANITIZE_ADDRESS__, clang __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define MOSAIC_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOSAIC_UNDER_ASAN 1
#endif
#endif

#ifdef MOSAIC_UNDER_ASAN

// The sanitizer runtime's allocation hooks (sanitizer/allocator_interface.h, which
// gcc does not install).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}

namespace {

void OnAllocate(const volatile void*, std::size_t size) { Add(size); }
void OnFree(const volatile void* pointer) {
  if (pointer != nullptr) Remove(__sanitizer_get_allocated_size(pointer));
}

// Installed before main, so that every allocation the tests make is seen.
[[maybe_unused]] const int installed = __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree);

}  // namespace

#else

// The C library's own allocator, which these definitions forward to.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

void* Counted(void* pointer) {
  if (pointer != nullptr) Add(malloc_usable_size(pointer));
  return pointer;
}

void Uncount(void* pointer) {
  if (pointer != nullptr) Remove(malloc_usable_size(pointer));
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) { return Counted(__libc_calloc(count, size)); }
void free(void* pointer) {
  Uncount(pointer);
  __libc_free(pointer);
}
void* realloc(void* pointer, std::size_t size) {
  // realloc may move or free the block, so the old size leaves the count first.
  if (pointer == nullptr) return malloc(size);
  if (size == 0) {
    free(pointer);
    return nullptr;
  }
  const std::size_t old_size = malloc_usable_size(pointer);
  void* moved = __libc_realloc(pointer, size);
  if (moved == nullptr) return nullptr;  // the old block is still held
  Remove(old_size);
  return Counted(moved);
}
void* memalign(std::size_t alignment, std::size_t size) { return Counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
  void* pointer = memalign(alignment, size);
  if (pointer == nullptr) return 12;  // ENOMEM
  *result = pointer;
  return 0;
}
void* valloc(std::size_t size) { return memalign(4096, size); }
void* pvalloc(std::size_t size) { return memalign(4096, (size + 4095) & ~std::size_t{4095}); }

}  // extern "C"

#endif
