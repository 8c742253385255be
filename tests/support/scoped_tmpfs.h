// A small tmpfs mounted on a folder for the lifetime of an object, for tests of a full
// or read-only file system; only where this process may mount (root with the
// capability): Mounted() tells, and a test without it skips.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace mosaic {

class ScopedTmpfs {
 public:
  // A tmpfs of `kilobytes` on `folder` (made when missing) with the mount `flags`
  // (MS_RDONLY for a read-only one).
  ScopedTmpfs(const std::string& folder, int kilobytes, unsigned long flags) : folder_(folder) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(kilobytes) + "k";
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) == 0;
  }
  ~ScopedTmpfs() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool Mounted() const { return mounted_; }

  // Mounts it again read-only, keeping what it holds; false when that failed.
  bool RemountReadOnly() {
    return mounted_ && mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace mosaic
