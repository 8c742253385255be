// warm-memory: touches 1 GiB of fresh memory in huge pages and exits, so that the
// process measured next finds that much memory ready in the system (see bench.sh).
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

int main() {
  const std::size_t length = std::size_t{1} << 30;
  void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return 1;
  madvise(mapped, length, MADV_HUGEPAGE);
  for (std::size_t at = 0; at < length; at += 4096) static_cast<volatile uint8_t*>(mapped)[at] = 1;
  return 0;
}
