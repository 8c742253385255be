// Counts the bytes the whole process holds on the heap and in memory mappings, and the
// most it held since the last reset, so that a test can report what one operation
// allocated at its peak. Under AddressSanitizer it listens to the sanitizer's allocation
// hooks; otherwise it takes over malloc and friends and forwards them to the C
// library's own. Mappings are counted by taking over mmap and munmap.
#pragma once

#include <cstdint>

namespace allocation_meter {

// Starts a new measurement: the peak becomes what is held now.
void Reset();

// Bytes held now, and the most held since the last Reset.
int64_t Current();
int64_t Peak();

}  // namespace allocation_meter
