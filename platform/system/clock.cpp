#include "platform/system/clock.h"

#include <chrono>

namespace mosaic {

uint32_t GetTickCount() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  // The count wraps after 2^32 ms, like the system counter it stands in for.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}

}  // namespace mosaic
