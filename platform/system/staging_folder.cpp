#include "platform/system/staging_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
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

#include "platform/system/commit_journal.h"
#include "platform/system/files.h"
#include "platform/system/folder_lock.h"
#include "platform/system/set_commit.h"

namespace mosaic {

namespace {

constexpr std::string_view kMarker = ".mosaic-cut-";

// The folder CommitSet moves the output folder's displaced files into: hidden, and
// inside the staging folder, so that they go with it.
constexpr std::string_view kAsideName = ".aside";

// The file that marks a folder as made by this program: it holds the folder's name.
// A C string: the clean-up paths name it without taking memory.
constexpr char kOwnerName[] = ".owner";

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The output folder's name as a hidden name beside it holds it: whole while the longest
// hidden name stays within NAME_MAX; else cut at the start of a character and followed
// by "~" and a hash of the whole name, so that a name of any length the user can make
// gets its hidden folder, and two long names that begin alike get different ones.
std::string NameInMarker(const std::string& output_name) {
  // The fields: "%lld-%llu-%llu-%08x" at their longest.
  constexpr std::size_t kLongestFields = 20 + 1 + 20 + 1 + 20 + 1 + 8;
  constexpr std::size_t kRoom = NAME_MAX - 1 - kMarker.size() - kLongestFields;
  if (output_name.size() <= kRoom) return output_name;
  constexpr std::size_t kHashLength = 9;  // "~" and eight hexadecimal digits
  std::size_t cut = kRoom - kHashLength;
  while (cut > 0 && (static_cast<unsigned char>(output_name[cut]) & 0xC0) == 0x80) --cut;
  // FNV-1a: stable across runs and builds, as the sweep of a later run needs.
  uint32_t hash = 2166136261u;
  for (const char c : output_name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char digits[kHashLength + 1];
  std::snprintf(digits, sizeof digits, "~%08x", static_cast<unsigned>(hash));
  return output_name.substr(0, cut) + digits;
}

std::string MarkerPrefix(const std::string& output_name) {
  return output_name.empty() ? std::string(kMarker) : "." + NameInMarker(output_name) + std::string(kMarker);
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

enum class OwnerMark { kNone, kCut, kWhole };

// Whether the folder `fd` holds the owner mark for `name`: whole, or cut short (the
// beginning of it, or nothing: a run killed while it wrote the mark).
OwnerMark OwnerMarkOf(int fd, const std::string& name) {
  const int mark = ::openat(fd, kOwnerName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (mark < 0) return OwnerMark::kNone;
  const std::string expected = name + "\n";
  std::string text(expected.size() + 1, '\0');
  const ssize_t got = ::read(mark, text.data(), text.size());
  ::close(mark);
  if (got < 0 || static_cast<std::size_t>(got) > expected.size()) return OwnerMark::kNone;
  text.resize(static_cast<std::size_t>(got));
  if (!expected.starts_with(text)) return OwnerMark::kNone;
  return text.size() == expected.size() ? OwnerMark::kWhole : OwnerMark::kCut;
}

std::vector<std::string> EntriesOf(int folder_fd);

// True when the folder `fd` of the staging name `name` is known to be ours: it holds
// the owner mark; or nothing but the mark cut short, or nothing at all (a run killed
// between making its folder and marking it). A folder of this naming with anything
// else in it may be a user's.
bool IsMarkedOrEmpty(int fd, const std::string& name) {
  const OwnerMark mark = OwnerMarkOf(fd, name);
  if (mark == OwnerMark::kWhole) return true;
  const std::vector<std::string> entries = EntriesOf(fd);
  return entries.empty() || (mark == OwnerMark::kCut && entries == std::vector<std::string>{std::string(kOwnerName)});
}

// Removes the owner mark that a staging folder beside the output folder `folder`
// (named `name`) brought along when it became that folder, once its run has ended: a
// file of that name that holds anything else is not ours, and stays.
void RemoveStaleOwnerMark(const std::string& folder, const std::string& name) {
  const int fd = ::open(folder.c_str(), kFolderFlags & ~O_NOFOLLOW);
  if (fd < 0) return;
  const int mark = ::openat(fd, kOwnerName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (mark >= 0) {
    // Longer than any name, when it is not ours.
    char text[NAME_MAX + 2];
    const ssize_t got = ::read(mark, text, sizeof text);
    ::close(mark);
    const bool whole = got > 1 && got < static_cast<ssize_t>(sizeof text) && text[got - 1] == '\n';
    const std::string held = whole ? std::string(text, static_cast<std::size_t>(got - 1)) : "";
    const std::optional<StagingMark> staging = ParseStagingFolderName(name, held);
    if (staging && !RunMayBeAlive(*staging)) ::unlinkat(fd, kOwnerName, 0);
  }
  ::close(fd);
}

// Rolls back the commit the journal of the staging folder `fd` describes, into the
// folder `output_name` of `parent_fd` (the parent itself when empty), under that
// folder's lock; true when nothing of it is left to undo.
bool RollBackInterruptedCommit(int parent_fd, const std::string& output_name, int fd, const CommitJournal& journal) {
  const int target = output_name.empty() ? ::fcntl(parent_fd, F_DUPFD_CLOEXEC, 0)
                                         : ::openat(parent_fd, output_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (target < 0) return false;
  struct stat info {};
  bool done = false;
  // A folder other than the one committed into is no place to undo anything.
  if (::fstat(target, &info) == 0 && FileIdentity{info.st_dev, info.st_ino} == journal.target) {
    // The parent was opened for this sweep alone: a lock on it, or on a duplicate, is
    // the sweep's own. A run committing into the folder meanwhile is waited for.
    ::flock(target, LOCK_EX);
    const int aside = ::openat(fd, std::string(kAsideName).c_str(), kFolderFlags);
    done = RollBack(journal, fd, target, aside).Done() && RemoveJournal(fd) == 0;
    if (aside >= 0) ::close(aside);
  }
  ::close(target);
  return done;
}

// Removes the staging folder `name` of the folder `parent_fd` when its run has ended
// and the folder is one this program made: rolling back first the commit its journal
// describes. False when a commit was left that could not be rolled back: then the
// folder stays, with its journal, for the next run.
bool RemoveIfStale(int parent_fd, const std::string& output_name, const std::string& name, const StagingMark& mark) {
  const int fd = ::openat(parent_fd, name.c_str(), kFolderFlags);
  if (fd < 0) return true;
  // A lock that cannot be taken is held by a live run. Where the file system takes no
  // locks at all, the process check alone decides.
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  const bool held_elsewhere = !locked && errno == EWOULDBLOCK;
  bool recovered = true;
  if (!held_elsewhere && !RunMayBeAlive(mark) && SameFolder(parent_fd, name.c_str(), fd)) {
    const JournalRead journal = ReadJournal(fd);
    bool remove = false;
    switch (journal.state) {
      case JournalState::kComplete:
        recovered = RollBackInterruptedCommit(parent_fd, output_name, fd, journal.journal);
        remove = recovered;
        break;
      case JournalState::kCut:  // no step of its commit had begun
        remove = true;
        break;
      case JournalState::kForeign:
        recovered = false;
        break;
      case JournalState::kNone:
        remove = IsMarkedOrEmpty(fd, name);
        break;
    }
    if (remove) {
      RemoveFolderContents(fd);
      ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
    }
  }
  ::close(fd);
  return recovered;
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

// The folder above the output folder `folder` ("" for the working folder, else ending
// in "/") and the output folder's own name ("" for "." and "..").
std::pair<std::string, std::string> ParentAndName(const std::string& folder) {
  const std::string bare = WithoutSlash(folder);
  const std::size_t slash = bare.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "" : bare.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? bare : bare.substr(slash + 1);
  if (name == "." || name == "..") name.clear();
  return {parent, name};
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

bool RemoveStaleStagingFolders(const std::string& parent, const std::string& output_name) {
  const int parent_fd = ::open(parent.empty() ? "." : parent.c_str(), kFolderFlags & ~O_NOFOLLOW);
  if (parent_fd < 0) return true;
  bool recovered = true;
  for (const std::string& name : EntriesOf(parent_fd)) {
    if (const std::optional<StagingMark> mark = ParseStagingFolderName(output_name, name)) {
      recovered = RemoveIfStale(parent_fd, output_name, name, *mark) && recovered;
    }
  }
  ::close(parent_fd);
  return recovered;
}

bool RemoveStaleStagingFoldersOf(const std::string& folder) {
  const auto [parent, name] = ParentAndName(folder);
  // A run that stopped before its output folder existed left its folder beside it.
  bool recovered = name.empty() || RemoveStaleStagingFolders(parent, name);
  if (DirectoryExists(folder)) {
    recovered = RemoveStaleStagingFolders(folder, "") && recovered;
    if (!name.empty()) RemoveStaleOwnerMark(folder, name);
  }
  return recovered;
}

int WriteOwnerMark(int folder_fd, const std::string& name) {
  const int fd = ::openat(folder_fd, kOwnerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // The name and its line end as they are, in one write: nothing to allocate, so
  // nothing can fail between making the mark and knowing whether it is whole.
  char line_end[] = "\n";
  iovec parts[2] = {{const_cast<char*>(name.data()), name.size()}, {line_end, 1}};
  const auto whole = static_cast<ssize_t>(name.size() + 1);
  int error = ::writev(fd, parts, 2) == whole ? 0 : (errno ? errno : EIO);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlinkat(folder_fd, kOwnerName, 0);
  return error;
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
  const auto [parent, name] = ParentAndName(folder);
  beside_ = !DirectoryExists(folder);
  ForceDirectories(beside_ ? (parent.empty() ? "." : parent) : folder);
  RemoveStaleStagingFoldersOf(folder);
  Make(beside_ ? parent : folder, beside_ ? name : "");
}

StagingFolder::~StagingFolder() { Remove(); }

void StagingFolder::Make(const std::string& parent, const std::string& output_name) {
  static std::atomic<uint64_t> made{0};
  for (int attempt = 0;; ++attempt) {
    const StagingMark mark{::getpid(), OwnStartTime(), made++, RandomBits(), true};
    const std::string path = parent + StagingFolderName(output_name, mark);
    // Every string the folder needs is made before the folder exists: once it does,
    // nothing takes memory until the folder is this object's to remove, so a failed
    // allocation cannot leave it behind.
    std::string path_with_slash = path + "/";
    const std::string made_name = path.substr(path.find_last_of('/') + 1);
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
      // Marked as ours at once: a sweep leaves a folder of this naming that holds
      // anything without the mark, for it may be a user's.
      if (const int error = WriteOwnerMark(fd, made_name); error != 0) {
        ::rmdir(path.c_str());
        ::close(fd);
        throw beside_ ? CreateDirError(folder_, error) : WriteIntoFolderError(folder_, error);
      }
      fd_ = fd;
      path_ = std::move(path_with_slash);
      return;
    }
    // Taken for a stale folder by a run that could not see this process (another PID
    // namespace) and removed before the lock was ours: another name.
    ::close(fd);
    if (attempt == 100) throw beside_ ? CreateDirError(folder_, ENOENT) : WriteIntoFolderError(folder_, ENOENT);
  }
}

namespace {

// True when the staging folder `fd` holds a journal of a commit that began. Called on
// the way out, also while an exception unwinds: reading the journal takes memory, and
// when there is none to take, a journal that is there keeps the folder, for the next
// run to read.
bool HoldsJournal(int fd) noexcept {
  try {
    return ReadJournal(fd).state != JournalState::kNone;
  } catch (...) {
    char name[] = ".journal";
    static_assert(sizeof name == kJournalName.size() + 1);
    return ::faccessat(fd, name, F_OK, AT_SYMLINK_NOFOLLOW) == 0;
  }
}

}  // namespace

void StagingFolder::Remove() {
  if (fd_ < 0) return;
  // A commit whose rollback could not finish left its journal: the old files it could
  // not put back stay with it, for the next run into the folder.
  const bool kept = !committed_ && HoldsJournal(fd_);
  if (!renamed_ && !kept) {
    RemoveFolderContents(fd_);
    // The path as it is, ending in "/" (which rmdir takes): no copy, no memory.
    ::rmdir(path_.c_str());
  }
  ::close(fd_);
  fd_ = -1;
}

void StagingFolder::Commit(const std::vector<std::string>& names, const std::vector<std::string>& displaced) {
  Commit(names, [&displaced] { return displaced; });
}

void StagingFolder::Commit(const std::vector<std::string>& names,
                           const std::function<std::vector<std::string>()>& displaced_now) {
  if (beside_) {
    const std::string staging = WithoutSlash(path_), output = WithoutSlash(folder_);
    // Never over a folder made meanwhile (an empty one would be replaced).
    int renamed = ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, output.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL) renamed = std::rename(staging.c_str(), output.c_str());
    if (renamed == 0) {
      renamed_ = true;
      // The mark came along: the next run into the folder removes it, should this run
      // end before it does.
      ::unlinkat(fd_, kOwnerName, 0);
      Remove();
      return;
    }
    // Made by someone else meanwhile: the files go in as into an existing folder.
    if (errno != EEXIST && errno != ENOTEMPTY) throw CreateDirError(folder_, errno);
  }
  // One commit into a folder at a time, the files to displace found under the same lock.
  const FolderLock lock(folder_);
  CommitSet(path_, folder_, names, displaced_now(), path_ + std::string(kAsideName) + "/");
  committed_ = true;
}

}  // namespace mosaic
