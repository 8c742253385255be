#include "platform/memory/available_memory.h"

#include <sys/resource.h>
#include <unistd.h>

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

// One control-group hierarchy as /proc/self/mountinfo names it: where it is mounted,
// and which of its groups is the mount's top (not "/" inside a container that sees only
// its own part).
struct GroupMount {
  std::string point;
  std::string top;
};

// A mountinfo path with its escapes (a space is "\040") undone.
std::string Unescaped(const std::string& field) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Whether the comma-separated `list` holds `item`.
bool ListHolds(const std::string& list, const std::string& item) {
  return ("," + list + ",").find("," + item + ",") != std::string::npos;
}

// The mounts of the cgroup v2 hierarchy and of the v1 hierarchy of the memory
// controller, from `root`/proc/self/mountinfo: "id parent dev top point options
// [tags] - type source super-options".
void FindGroupMounts(const std::string& root, std::optional<GroupMount>& v2, std::optional<GroupMount>& v1) {
  std::ifstream in(root + "/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, top, point, field;
    if (!(fields >> id >> parent >> device >> top >> point)) continue;
    while (fields >> field && field != "-") {
    }
    std::string type, source, options;
    if (!(fields >> type >> source >> options)) continue;
    const GroupMount mount{Unescaped(point), Unescaped(top)};
    if (type == "cgroup2" && !v2) v2 = mount;
    if (type == "cgroup" && ListHolds(options, "memory") && !v1) v1 = mount;
  }
}

// The folder of the group at `path` (as /proc/self/cgroup gives it) in `mount`; empty
// when the group lies outside the part of the hierarchy mounted there.
std::optional<std::string> GroupFolder(const std::string& root, const GroupMount& mount, const std::string& path) {
  if (mount.top == "/") return root + mount.point + (path == "/" ? "" : path);
  if (path == mount.top) return root + mount.point;
  if (path.rfind(mount.top + "/", 0) == 0) return root + mount.point + path.substr(mount.top.size());
  return std::nullopt;
}

// The names of a hierarchy's files: its limit, its use, and in its statistics the file
// cache it may drop (counted with the groups below it, as the use is).
struct LimitFiles {
  const char* limit;
  const char* usage;
  const char* reclaimable;
};
constexpr LimitFiles kVersion2Files{"memory.max", "memory.current", "inactive_file"};
constexpr LimitFiles kVersion1Files{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

// The least room under the limits of the group in `folder` and of every group above it
// up to the mount point `top`.
std::optional<int64_t> RoomUpFrom(const std::string& folder, const std::string& top, const LimitFiles& files) {
  std::optional<int64_t> room;
  for (std::string at = folder;; at = at.substr(0, at.find_last_of('/'))) {
    const std::optional<int64_t> limit = NumberIn(at + "/" + files.limit);
    const std::optional<int64_t> used = NumberIn(at + "/" + files.usage);
    if (limit && used) {
      const int64_t reclaimable = FieldOf(at + "/memory.stat", files.reclaimable).value_or(0);
      const int64_t here = std::max<int64_t>(*limit - *used + reclaimable, 0);
      room = room ? std::min(*room, here) : here;
    }
    if (at.size() <= top.size() || at.find('/') == std::string::npos) return room;
  }
}

// The least room under the memory limits of the process's groups, in the cgroup v2
// hierarchy ("0::/path" in /proc/self/cgroup) and in the v1 hierarchy of the memory
// controller ("4:memory:/path"); empty when no limit can be read.
std::optional<int64_t> ControlGroupRoom(const std::string& root) {
  std::optional<GroupMount> v2, v1;
  FindGroupMounts(root, v2, v1);
  std::optional<int64_t> room;
  const auto add = [&room, &root](const std::optional<GroupMount>& mount, const std::string& path,
                                  const LimitFiles& files) {
    if (!mount) return;
    const std::optional<std::string> folder = GroupFolder(root, *mount, path);
    if (!folder) return;
    if (const std::optional<int64_t> here = RoomUpFrom(*folder, root + mount->point, files)) {
      room = room ? std::min(*room, *here) : *here;
    }
  };
  std::ifstream in(root + "/proc/self/cgroup");
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
    if (line.substr(0, first) == "0" && controllers.empty()) add(v2, path, kVersion2Files);
    if (ListHolds(controllers, "memory")) add(v1, path, kVersion1Files);
  }
  return room;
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

std::optional<int64_t> AvailableMemoryUnder(const std::string& root) {
  std::optional<int64_t> available;
  if (const auto kilobytes = FieldOf(root + "/proc/meminfo", "MemAvailable")) available = *kilobytes * 1024;
  if (const auto room = ControlGroupRoom(root)) available = available ? std::min(*available, *room) : *room;
  return available;
}

// The room left under the process's limit on address space (RLIMIT_AS, as `ulimit -v`
// and `prlimit --as` set it), which a block past it fails to map whatever the system
// has free: the limit less the address space in use (the first field of
// /proc/self/statm, in pages). Empty without a limit.
std::optional<int64_t> AddressSpaceRoom() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::optional<int64_t> pages = NumberIn("/proc/self/statm");
  if (!pages) return std::nullopt;
  const int64_t used = *pages * ::sysconf(_SC_PAGESIZE);
  return std::max<int64_t>(0, static_cast<int64_t>(limit.rlim_cur) - used);
}

std::optional<int64_t> SystemAvailableMemory() {
  std::optional<int64_t> available = AvailableMemoryUnder("");
  if (const std::optional<int64_t> room = AddressSpaceRoom()) available = available ? std::min(*available, *room) : *room;
  return available;
}

AvailableMemorySource SetAvailableMemorySource(AvailableMemorySource source) {
  return std::exchange(Source(), std::move(source));
}

std::optional<int64_t> AvailableMemory() {
  const AvailableMemorySource& source = Source();
  return source ? source() : SystemAvailableMemory();
}

void CheckMemoryFits(int64_t bytes, const std::string& purpose) {
  if (bytes < kCheckedBlockBytes) return;
  const std::optional<int64_t> available = AvailableMemory();
  if (!available || bytes <= *available) return;
  throw EOutOfResources("Not enough memory " + purpose + ": it needs " + Megabytes(bytes, true) + ", but only " +
                        Megabytes(*available, false) + " are available");
}

}  // namespace mosaic
