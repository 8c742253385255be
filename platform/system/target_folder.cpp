#include "platform/system/target_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/errors.h"
#include "platform/system/errno_text.h"
#include "platform/system/files.h"

namespace mosaic {

namespace {

// Room left in a path for the hidden folder the files are written into first
// (".NAME.mosaic-cut-" and a serial), so a path that fits finally fits there too.
constexpr std::size_t kHiddenFolderRoom = 64;

EFCreateError CreateFileError(const std::string& path, int error) {
  return EFCreateError("Cannot create file", path, ErrnoText(error));
}

// The longest name the file system of the existing folder `path` takes; 0 for no limit.
std::size_t NameMax(const std::string& path) {
  const long limit = ::pathconf(path.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 0;
}

bool TooLong(const std::string& name, std::size_t name_max) { return name_max != 0 && name.size() > name_max; }

// The nearest level of `folder` (without its final "/") that exists, and the names of
// the missing levels below it; raises when a level that exists is no folder.
struct ExistingLevel {
  std::string path;
  std::vector<std::string> missing;  // from the top down
};

ExistingLevel NearestExistingLevel(const std::string& folder) {
  ExistingLevel level;
  std::string path = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;  // "/" stays
  while (!path.empty()) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) throw CreateDirError(folder, ENOTDIR);
      level.path = path;
      return level;
    }
    // ENOTDIR: a level further up is a file, which the walk up reaches.
    if (errno != ENOENT && errno != ENOTDIR) throw CreateDirError(folder, errno);
    const std::size_t slash = path.find_last_of('/');
    level.missing.insert(level.missing.begin(), path.substr(slash == std::string::npos ? 0 : slash + 1));
    path = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
  }
  level.path.assign(1, '.');  // the working folder (assigning "." trips GCC 12's -Wrestrict)
  return level;
}

}  // namespace

FoldersMadeAbove::FoldersMadeAbove(const std::string& folder) {
  const std::size_t slash = folder.find_last_of('/', folder.size() - 2);
  if (folder.size() < 2 || slash == std::string::npos || slash == 0) return;
  const std::string parent = folder.substr(0, slash + 1);
  try {
    const ExistingLevel existing = NearestExistingLevel(parent);
    std::string path = existing.path == "." ? "" : existing.path + (existing.path.ends_with('/') ? "" : "/");
    for (const std::string& level : existing.missing) {
      path += level;
      missing_.push_back(path);
      path += "/";
    }
  } catch (const EInOutError&) {
    // A level that is no folder: nothing will be made there.
  }
}

FoldersMadeAbove::~FoldersMadeAbove() {
  for (auto level = missing_.rbegin(); level != missing_.rend(); ++level) {
    if (::rmdir(level->c_str()) != 0) return;
  }
}

void CheckFolderTakes(const std::string& folder, const std::vector<std::string>& names) {
  const ExistingLevel existing = NearestExistingLevel(folder);
  const std::size_t name_max = NameMax(existing.path);
  const bool made = !existing.missing.empty();
  if (made) {
    if (const int error = FolderWriteError(existing.path); error != 0) throw CreateDirError(folder, error);
    for (const std::string& level : existing.missing) {
      if (TooLong(level, name_max)) throw CreateDirError(folder, ENAMETOOLONG);
    }
  } else if (const int error = FolderWriteError(folder); error != 0) {
    throw WriteIntoFolderError(folder, error);
  }
  // In a folder with the sticky bit (/tmp) only a file's owner, the folder's or root
  // may replace it.
  struct stat folder_info {};
  const bool sticky_foreign = !made && ::stat(folder.c_str(), &folder_info) == 0 &&
                              (folder_info.st_mode & S_ISVTX) != 0 && ::geteuid() != 0 &&
                              folder_info.st_uid != ::geteuid();
  for (const std::string& name : names) {
    const std::string path = folder + name;
    if (TooLong(name, name_max) || path.size() + kHiddenFolderRoom >= PATH_MAX) {
      throw CreateFileError(path, ENAMETOOLONG);
    }
    struct stat info {};
    if (made || ::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) throw CreateFileError(path, EISDIR);
    if (sticky_foreign && info.st_uid != ::geteuid()) throw CreateFileError(path, EPERM);
  }
}

}  // namespace mosaic
