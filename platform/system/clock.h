// The system clock as the pause of the cutting counts it.
#pragma once

#include <cstdint>

namespace mosaic {

// Milliseconds since an arbitrary start, as an unsigned 32-bit count that wraps.
uint32_t GetTickCount();

}  // namespace mosaic
