// A preload library (LD_PRELOAD) that makes chosen calls of the file system fail, for
// tests of a real program at every step of its work. The calls of a family are
// counted across every thread from the program's start; a failed call does nothing
// and returns -1 with the errno chosen. Read once, at load, from the environment:
//   MOSAIC_FAULT_CALLS   the families counted, comma-separated: rename (rename,
//                        renameat, renameat2), mkdir (mkdir, mkdirat), open (open,
//                        open64, openat, openat64); default rename
//   MOSAIC_FAULT_AT      the number of the first call that fails, from 1; 0 or unset:
//                        none fails
//   MOSAIC_FAULT_COUNT   how many calls from that one on fail (default 1; 0: every one)
//   MOSAIC_FAULT_ERRNO   the errno they fail with (default EIO)
//   MOSAIC_FAULT_NO_EXCHANGE  when 1, every renameat2 with RENAME_EXCHANGE fails with
//                        EINVAL, as on a file system that cannot swap (not counted)
//   MOSAIC_FAULT_ACTION  fail (default): the call fails; kill: the process kills
//                        itself (SIGKILL) instead, before the call, as a power loss
//                        would stop it
// Only calls through the dynamic linker are seen: those the C library makes inside
// itself (fopen's open, opendir's) are not.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

struct Settings {
  bool rename = true;
  bool mkdir = false;
  bool open = false;
  long at = 0;
  long count = 1;
  int error = EIO;
  bool no_exchange = false;
  bool kill = false;
};

long NumberFrom(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

bool Listed(const char* list, const char* family) {
  const std::size_t length = std::strlen(family);
  for (const char* at = list; (at = std::strstr(at, family)) != nullptr; at += length) {
    const bool starts = at == list || at[-1] == ',';
    const bool ends = at[length] == '\0' || at[length] == ',';
    if (starts && ends) return true;
  }
  return false;
}

Settings Read() {
  Settings settings;
  if (const char* families = std::getenv("MOSAIC_FAULT_CALLS")) {
    settings.rename = Listed(families, "rename");
    settings.mkdir = Listed(families, "mkdir");
    settings.open = Listed(families, "open");
  }
  settings.at = NumberFrom("MOSAIC_FAULT_AT", 0);
  settings.count = NumberFrom("MOSAIC_FAULT_COUNT", 1);
  settings.error = static_cast<int>(NumberFrom("MOSAIC_FAULT_ERRNO", EIO));
  settings.no_exchange = NumberFrom("MOSAIC_FAULT_NO_EXCHANGE", 0) == 1;
  const char* action = std::getenv("MOSAIC_FAULT_ACTION");
  settings.kill = action != nullptr && std::strcmp(action, "kill") == 0;
  return settings;
}

// Read before main, while one thread runs.
const Settings kSettings = Read();
std::atomic<long> calls{0};

// Counts a call of a family in `counted`; true when it is to fail (errno set). Never
// returns for a call to be killed at.
bool Fails(bool counted) {
  if (!counted || kSettings.at <= 0) return false;
  const long number = ++calls;
  if (number < kSettings.at || (kSettings.count > 0 && number >= kSettings.at + kSettings.count)) return false;
  if (kSettings.kill) ::raise(SIGKILL);
  errno = kSettings.error;
  return true;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  return Fails(kSettings.rename) ? -1 : next(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  return Fails(kSettings.rename) ? -1 : next(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (kSettings.no_exchange && (flags & RENAME_EXCHANGE) != 0) {
    errno = EINVAL;
    return -1;
  }
  return Fails(kSettings.rename) ? -1 : next(from_dir, from, to_dir, to, flags);
}

int mkdir(const char* path, mode_t mode) {
  static const auto next = Next<int (*)(const char*, mode_t)>("mkdir");
  return Fails(kSettings.mkdir) ? -1 : next(path, mode);
}

int mkdirat(int dir, const char* path, mode_t mode) {
  static const auto next = Next<int (*)(int, const char*, mode_t)>("mkdirat");
  return Fails(kSettings.mkdir) ? -1 : next(dir, path, mode);
}

// The mode is there only when the flags create a file.
#define MOSAIC_MODE_ARGUMENT(flags)                                \
  mode_t mode = 0;                                                 \
  if (((flags) & O_CREAT) != 0 || ((flags) & O_TMPFILE) == O_TMPFILE) { \
    va_list rest;                                                  \
    va_start(rest, flags);                                         \
    mode = static_cast<mode_t>(va_arg(rest, int));                 \
    va_end(rest);                                                  \
  }

int open(const char* path, int flags, ...) {
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  MOSAIC_MODE_ARGUMENT(flags)
  return Fails(kSettings.open) ? -1 : next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  static const auto next = Next<int (*)(const char*, int, ...)>("open64");
  MOSAIC_MODE_ARGUMENT(flags)
  return Fails(kSettings.open) ? -1 : next(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  MOSAIC_MODE_ARGUMENT(flags)
  return Fails(kSettings.open) ? -1 : next(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
  MOSAIC_MODE_ARGUMENT(flags)
  return Fails(kSettings.open) ? -1 : next(dir, path, flags, mode);
}

}  // extern "C"
