/*
 * Turns renameat2 and fstatat into calls that return 0 or an errno; MoveToFreeName combines the
 * two where the no-replace flag is refused.
 */
#include "platform/system/rename_steps.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace mosaic {

int RenameBetween(int from_dir, const std::string& name, int to_dir, unsigned flags) {
  return ::renameat2(from_dir, name.c_str(), to_dir, name.c_str(), flags) == 0 ? 0 : errno;
}

int MoveToFreeName(int from_dir, const std::string& name, int to_dir) {
  const int error = RenameBetween(from_dir, name, to_dir, RENAME_NOREPLACE);
  if (error != EINVAL && error != ENOSYS) return error;
  struct stat info {};
  const int found = LookAt(to_dir, name, info);
  // Anything at the name, even a dangling link, counts as taken, with the same EEXIST that
  // RENAME_NOREPLACE gives.
  if (found == 0) return EEXIST;
  if (found != ENOENT) return found;
  return RenameBetween(from_dir, name, to_dir, 0);
}

int LookAt(int dir, const std::string& name, struct stat& info) {
  return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

}  // namespace mosaic
