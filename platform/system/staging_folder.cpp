#include "platform/system/staging_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/system/files.h"
#include "platform/system/set_commit.h"

namespace mosaic {

namespace {

constexpr std::string_view kMarker = ".mosaic-cut-";

// The folder CommitSet moves the output folder's displaced files into: hidden, and
// inside the staging folder, so that they go with it.
constexpr std::string_view kAsideName = ".aside";

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string MarkerPrefix(const std::string& output_name) {
  return output_name.empty() ? std::string(kMarker) : "." + output_name + std::string(kMarker);
}

// A decimal number of digits only (no sign, no spaces), as the name's fields are.
template <typename Number>
std::optional<Number> DecimalField(std::string_view field) {
  Number value{};
  if (field.empty() || field.size() > 20) return std::nullopt;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size() || field.front() == '+') return std::nullopt;
  return value;
}

// Exactly eight lower-case hexadecimal digits, as "%08x" writes them.
std::optional<uint32_t> HexField(std::string_view field) {
  if (field.size() != 8) return std::nullopt;
  for (const char c : field) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  uint32_t value = 0;
  std::from_chars(field.data(), field.data() + field.size(), value, 16);
  return value;
}

std::vector<std::string_view> FieldsOf(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t dash = text.find('-', start);
    fields.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) return fields;
    start = dash + 1;
  }
}

// The start time of process `pid` in clock ticks after boot (field 22 of
// /proc/PID/stat); 0 when it cannot be read.
uint64_t ProcessStartTime(int64_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << file.rdbuf();
  const std::string stat = text.str();
  // The command's name, in parentheses, may hold spaces and parentheses itself.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  for (int number = 3; number <= 22 && fields >> field; ++number) {
    if (number == 22) return DecimalField<uint64_t>(field).value_or(0);
  }
  return 0;
}

uint64_t OwnStartTime() {
  static const uint64_t start = ProcessStartTime(::getpid());
  return start;
}

uint32_t RandomBits() {
  try {
    std::random_device random;
    return static_cast<uint32_t>(random());
  } catch (const std::exception&) {
    // No source of entropy: the clock still makes a clash unlikely, and a clash only
    // means another attempt.
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

// True while the run that `mark` names may still be alive: its process exists, with
// the start time of the name when the name has one and the system tells it.
bool RunMayBeAlive(const StagingMark& mark) {
  // kill() with 0 or a negative number would ask about process groups.
  if (mark.pid <= 0 || mark.pid > INT_MAX) return false;
  if (::kill(static_cast<pid_t>(mark.pid), 0) != 0 && errno == ESRCH) return false;
  if (!mark.has_start || mark.start == 0) return true;
  const uint64_t start = ProcessStartTime(mark.pid);
  return start == 0 || start == mark.start;
}

// True when `name` in the folder `parent_fd` is still the folder open as `fd`.
bool SameFolder(int parent_fd, const char* name, int fd) {
  struct stat at_name {};
  struct stat opened {};
  return ::fstatat(parent_fd, name, &at_name, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
         at_name.st_dev == opened.st_dev && at_name.st_ino == opened.st_ino;
}

// Removes the staging folder `name` of the folder `parent_fd` when its run has ended.
void RemoveIfStale(int parent_fd, const std::string& name, const StagingMark& mark) {
  const int fd = ::openat(parent_fd, name.c_str(), kFolderFlags);
  if (fd < 0) return;
  // A lock that cannot be taken is held by a live run. Where the file system takes no
  // locks at all, the process check alone decides.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool held_elsewhere = !locked && errno == EWOULDBLOCK;
  if (!held_elsewhere && !RunMayBeAlive(mark) && SameFolder(parent_fd, name.c_str(), fd)) {
    RemoveFolderContents(fd);
    ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
  }
  ::close(fd);
}

// The names in the open folder `folder_fd`, without "." and "..".
std::vector<std::string> EntriesOf(int folder_fd) {
  std::vector<std::string> names;
  const int listing = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return names;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return names;
  }
  // The copy shares the descriptor's position, which an earlier listing may have moved.
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string WithoutSlash(const std::string& folder) {
  std::string bare = folder;
  while (bare.size() > 1 && bare.ends_with('/')) bare.pop_back();
  return bare;
}

}  // namespace

std::string StagingFolderName(const std::string& output_name, const StagingMark& mark) {
  char fields[96];
  if (mark.has_start) {
    std::snprintf(fields, sizeof fields, "%lld-%llu-%llu-%08x", static_cast<long long>(mark.pid),
                  static_cast<unsigned long long>(mark.start), static_cast<unsigned long long>(mark.serial),
                  static_cast<unsigned>(mark.random));
  } else {
    std::snprintf(fields, sizeof fields, "%lld-%llu-%08x", static_cast<long long>(mark.pid),
                  static_cast<unsigned long long>(mark.serial), static_cast<unsigned>(mark.random));
  }
  return MarkerPrefix(output_name) + fields;
}

std::optional<StagingMark> ParseStagingFolderName(const std::string& output_name, const std::string& entry) {
  const std::string prefix = MarkerPrefix(output_name);
  if (!entry.starts_with(prefix)) return std::nullopt;
  const std::vector<std::string_view> fields = FieldsOf(std::string_view(entry).substr(prefix.size()));
  if (fields.size() != 3 && fields.size() != 4) return std::nullopt;
  StagingMark mark;
  mark.has_start = fields.size() == 4;
  const std::optional<int64_t> pid = DecimalField<int64_t>(fields[0]);
  const std::optional<uint64_t> start = mark.has_start ? DecimalField<uint64_t>(fields[1]) : uint64_t{0};
  const std::optional<uint64_t> serial = DecimalField<uint64_t>(fields[fields.size() - 2]);
  const std::optional<uint32_t> random = HexField(fields.back());
  if (!pid || !start || !serial || !random) return std::nullopt;
  mark.pid = *pid;
  mark.start = *start;
  mark.serial = *serial;
  mark.random = *random;
  return mark;
}

void RemoveStaleStagingFolders(const std::string& parent, const std::string& output_name) {
  const int parent_fd = ::open(parent.empty() ? "." : parent.c_str(), kFolderFlags & ~O_NOFOLLOW);
  if (parent_fd < 0) return;
  for (const std::string& name : EntriesOf(parent_fd)) {
    if (const std::optional<StagingMark> mark = ParseStagingFolderName(output_name, name)) {
      RemoveIfStale(parent_fd, name, *mark);
    }
  }
  ::close(parent_fd);
}

namespace {

// Removes the entry `name` of the open folder `folder_fd`, a folder with all it holds,
// never following a link; true when it is gone.
bool RemoveEntry(int folder_fd, const char* name) {
  // A link, to a folder too, goes as a link; only a real folder is entered.
  if (::unlinkat(folder_fd, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  const int inner = ::openat(folder_fd, name, kFolderFlags);
  if (inner < 0) return false;
  RemoveFolderContents(inner);
  ::close(inner);
  return ::unlinkat(folder_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace

// The removal often runs because memory ran out (a cut refused or failed for it), so
// it takes none: the entries are read with getdents64 into a buffer on the stack, not
// through a DIR (whose buffer is allocated) or a list of names. Entries removed while
// the folder is read may make the read skip others, so it is read again from its start
// until a reading finds nothing, or nothing more that can be removed.
bool RemoveFolderContents(int folder_fd) {
  alignas(8) char buffer[4096];
  for (;;) {
    if (::lseek(folder_fd, 0, SEEK_SET) != 0) return false;
    bool found = false;
    bool removed = false;
    for (;;) {
      const long got = ::syscall(SYS_getdents64, folder_fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        found = true;
        removed |= RemoveEntry(folder_fd, entry->d_name);
      }
    }
    if (!found) return true;
    if (!removed) return false;
  }
}

StagingFolder::StagingFolder(const std::string& folder) : folder_(folder) {
  const std::string bare = WithoutSlash(folder);
  const std::size_t slash = bare.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "" : bare.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? bare : bare.substr(slash + 1);
  if (name == "." || name == "..") name.clear();
  beside_ = !DirectoryExists(folder);
  ForceDirectories(beside_ ? (parent.empty() ? "." : parent) : folder);
  // A run that stopped before its output folder existed left its folder beside it.
  if (!name.empty()) RemoveStaleStagingFolders(parent, name);
  if (!beside_) RemoveStaleStagingFolders(folder, "");
  Make(beside_ ? parent : folder, beside_ ? name : "");
}

StagingFolder::~StagingFolder() { Remove(); }

void StagingFolder::Make(const std::string& parent, const std::string& output_name) {
  static std::atomic<uint64_t> made{0};
  for (int attempt = 0;; ++attempt) {
    const StagingMark mark{::getpid(), OwnStartTime(), made++, RandomBits(), true};
    const std::string path = parent + StagingFolderName(output_name, mark);
    const int error = TryCreateDir(path);
    if (error == EEXIST && attempt < 100) continue;
    // Told for the folder the user named: the hidden name is no path of theirs.
    if (error != 0) throw beside_ ? CreateDirError(folder_, error) : WriteIntoFolderError(folder_, error);
    const int fd = ::open(path.c_str(), kFolderFlags);
    if (fd < 0) {
      const int open_error = errno;
      ::rmdir(path.c_str());
      if (open_error == ENOENT && attempt < 100) continue;
      throw beside_ ? CreateDirError(folder_, open_error) : WriteIntoFolderError(folder_, open_error);
    }
    // Blocks only while another run looks at the new folder; a file system without
    // locks leaves the process check to guard it.
    ::flock(fd, LOCK_EX);
    if (SameFolder(AT_FDCWD, path.c_str(), fd)) {
      fd_ = fd;
      path_ = path + "/";
      return;
    }
    // Taken for a stale folder by a run that could not see this process (another PID
    // namespace) and removed before the lock was ours: another name.
    ::close(fd);
    if (attempt == 100) throw beside_ ? CreateDirError(folder_, ENOENT) : WriteIntoFolderError(folder_, ENOENT);
  }
}

void StagingFolder::Remove() {
  if (fd_ < 0) return;
  if (!renamed_) {
    RemoveFolderContents(fd_);
    // The path as it is, ending in "/" (which rmdir takes): no copy, no memory.
    ::rmdir(path_.c_str());
  }
  ::close(fd_);
  fd_ = -1;
}

void StagingFolder::Commit(const std::vector<std::string>& names, const std::vector<std::string>& displaced) {
  if (beside_) {
    const std::string staging = WithoutSlash(path_), output = WithoutSlash(folder_);
    // Never over a folder made meanwhile (an empty one would be replaced).
    int renamed = ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL) renamed = std::rename(staging.c_str(), output.c_str());
    if (renamed == 0) {
      renamed_ = true;
      Remove();
      return;
    }
    // Made by someone else meanwhile: the files go in as into an existing folder.
    if (errno != EEXIST && errno != ENOTEMPTY) throw CreateDirError(folder_, errno);
  }
  CommitSet(path_, folder_, names, displaced, path_ + std::string(kAsideName) + "/");
}

}  // namespace mosaic
