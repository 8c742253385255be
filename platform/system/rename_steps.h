// The renames a set of files is committed and rolled back by, between folders opened
// once (dirfds), and what is at a name: shared by the commit (set_commit.h) and the
// rollback of a commit its journal describes (commit_journal.h).
#pragma once

#include <sys/stat.h>

#include <string>

namespace mosaic {

// Renames `name` in the folder `from_dir` to the same name in `to_dir` with the
// renameat2 `flags`; 0 when done, else its errno.
int RenameBetween(int from_dir, const std::string& name, int to_dir, unsigned flags);

// Moves `name` from one folder to the other without replacing anything there; where
// the file system (EINVAL) or the kernel (ENOSYS) cannot refuse to replace, a look
// first, then a plain rename. 0 when done, else its errno.
int MoveToFreeName(int from_dir, const std::string& name, int to_dir);

// What is at `name` in `dir`, never following a link: 0 with its status, else the
// errno (ENOENT: nothing).
int LookAt(int dir, const std::string& name, struct stat& info);

}  // namespace mosaic
