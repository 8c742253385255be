// The memory the system reports available, fixed at a budget for the lifetime of a test
// (or reported as unknown), and restored afterwards.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/memory/available_memory.h"

namespace mosaic {

class ScopedMemoryBudget {
 public:
  explicit ScopedMemoryBudget(std::optional<int64_t> bytes)
      : previous_(SetAvailableMemorySource([bytes] { return bytes; })) {}
  ~ScopedMemoryBudget() { SetAvailableMemorySource(previous_); }
  ScopedMemoryBudget(const ScopedMemoryBudget&) = delete;
  ScopedMemoryBudget& operator=(const ScopedMemoryBudget&) = delete;

 private:
  AvailableMemorySource previous_;
};

}  // namespace mosaic
