#include "platform/memory/available_memory.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/base/errors.h"

namespace mosaic {

namespace {

// The value of `key` in a file of "key value" lines (/proc/meminfo gives kB).
std::optional<int64_t> FieldOf(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name;
    int64_t value = 0;
    if (fields >> name >> value && (name == key || name == key + ":")) return value;
  }
  return std::nullopt;
}

// The first number in a file; empty for "max" (no limit) or a file that is not there.
std::optional<int64_t> NumberIn(const std::string& path) {
  std::ifstream in(path);
  int64_t value = 0;
  if (in >> value) return value;
  return std::nullopt;
}

// The folder of the process's cgroup v2 group ("0::/path" in /proc/self/cgroup).
std::optional<std::string> ControlGroupFolder() {
  std::ifstream in("/proc/self/cgroup");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("0::", 0) == 0) return "/sys/fs/cgroup" + line.substr(3);
  }
  return std::nullopt;
}

// The least room under the limits of the group and of every group above it.
std::optional<int64_t> ControlGroupRoom() {
  std::optional<std::string> folder = ControlGroupFolder();
  if (!folder) return std::nullopt;
  std::optional<int64_t> room;
  for (std::string at = *folder;; at = at.substr(0, at.find_last_of('/'))) {
    const std::optional<int64_t> limit = NumberIn(at + "/memory.max");
    const std::optional<int64_t> used = NumberIn(at + "/memory.current");
    if (limit && used) {
      const int64_t reclaimable = FieldOf(at + "/memory.stat", "inactive_file").value_or(0);
      const int64_t here = std::max<int64_t>(*limit - *used + reclaimable, 0);
      room = room ? std::min(*room, here) : here;
    }
    if (at.size() <= std::string("/sys/fs/cgroup").size()) return room;
  }
}

AvailableMemorySource& Source() {
  static AvailableMemorySource source;
  return source;
}

std::string Megabytes(int64_t bytes, bool round_up) {
  constexpr int64_t kMegabyte = 1000 * 1000;
  return std::to_string(round_up ? (bytes + kMegabyte - 1) / kMegabyte : bytes / kMegabyte) + " MB";
}

}  // namespace

std::optional<int64_t> SystemAvailableMemory() {
  std::optional<int64_t> available;
  if (const auto kilobytes = FieldOf("/proc/meminfo", "MemAvailable")) available = *kilobytes * 1024;
  if (const auto room = ControlGroupRoom()) available = available ? std::min(*available, *room) : *room;
  return available;
}

AvailableMemorySource SetAvailableMemorySource(AvailableMemorySource source) {
  return std::exchange(Source(), std::move(source));
}

void CheckMemoryFits(int64_t bytes, const std::string& purpose) {
  if (bytes < kCheckedBlockBytes) return;
  const AvailableMemorySource& source = Source();
  const std::optional<int64_t> available = source ? source() : SystemAvailableMemory();
  if (!available || bytes <= *available) return;
  throw EOutOfResources("Not enough memory " + purpose + ": it needs " + Megabytes(bytes, true) + ", but only " +
                        Megabytes(*available, false) + " are available");
}

}  // namespace mosaic
