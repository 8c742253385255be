// The memory the system can still give this process, and the check made before each
// large block is taken. On Linux taking a block succeeds whatever is free, and the
// process may be ended by the system's out-of-memory killer only when the block's pages
// are first touched, losing the session; comparing first with what the system reports
// available refuses such a picture with a message instead.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mosaic {

// Blocks smaller than this pass unchecked: they are not what fills the memory, and
// asking the system for each would slow every small picture.
inline constexpr int64_t kCheckedBlockBytes = int64_t{2} << 20;

// Bytes the system reports available: MemAvailable of /proc/meminfo, lowered to the
// room left under each memory limit of the process's control groups and their
// ancestors, as /proc/self/cgroup names the groups and /proc/self/mountinfo where their
// hierarchies are mounted: cgroup v2, memory.max less memory.current; cgroup v1 (the
// memory controller's hierarchy), memory.limit_in_bytes less memory.usage_in_bytes.
// The group's inactive file cache (memory.stat: inactive_file, v1 total_inactive_file)
// counts as room, as MemAvailable counts the system's. Lowered again to the room under
// the process's limit on address space (RLIMIT_AS), if it has one. Empty when nothing
// can be read.
std::optional<int64_t> SystemAvailableMemory();

// The same, with every file read under the folder `root` ("" for the system itself;
// tests give a made-up tree).
std::optional<int64_t> AvailableMemoryUnder(const std::string& root);

// Where "available" comes from; tests give a fixed budget.
using AvailableMemorySource = std::function<std::optional<int64_t>()>;

// Makes `source` the one CheckMemoryFits asks (an empty function: the system again)
// and returns the one it replaces. Not for use while another thread allocates.
AvailableMemorySource SetAvailableMemorySource(AvailableMemorySource source);

// What the source CheckMemoryFits asks reports: the system's, or a test's budget.
std::optional<int64_t> AvailableMemory();

// Raises EOutOfResources "Not enough memory <purpose>: it needs 18 MB, but only 10 MB
// are available" when a block of `bytes` (kCheckedBlockBytes or more) exceeds what the
// source reports. `purpose` reads on from "memory": "for a picture of 3000 × 2000
// pixels". Nothing is refused when the source reports nothing.
void CheckMemoryFits(int64_t bytes, const std::string& purpose);

}  // namespace mosaic
