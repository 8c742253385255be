// Checking, before the first byte is written, that a folder can take a set of new
// files, so that a cut that would fail at its last step is refused at its first and
// the folder is left as it was.
#pragma once

#include <string>
#include <vector>

namespace mosaic {

// Raises the error that making `folder` (ending in "/") or writing `names` into it
// would meet, each naming the final path:
// - `folder`, or a level above it, exists but is no folder: EInOutError "Cannot create
//   folder X/: Not a directory";
// - `folder` is missing and the nearest existing folder above it takes no new entries,
//   or a missing level's name is longer than that file system allows: "Cannot create
//   folder X/: reason";
// - `folder` exists and takes no new files: "Cannot write into folder X/: reason";
// - a name is longer than the file system allows (pathconf _PC_NAME_MAX of the folder,
//   or of the nearest existing one above it), or the path would pass PATH_MAX with
//   room for a hidden folder's name: EFCreateError "Cannot create file X/NAME: File
//   name too long";
// - a name is taken by a folder, which a file cannot replace: EFCreateError "Cannot
//   create file X/NAME: Is a directory"; or, in a folder with the sticky bit that is
//   not this user's, by another user's file: "... Operation not permitted".
void CheckFolderTakes(const std::string& folder, const std::vector<std::string>& names);

// The folders above `folder` (ending in "/") that are missing when it is made, so
// that a run that fails leaves none of the folders it made on the way: on
// destruction each of them that is empty then is removed, from the lowest up (one
// that holds anything, a successful run's folder, stays). Made and destroyed while
// no other thread works in those folders.
class FoldersMadeAbove {
 public:
  explicit FoldersMadeAbove(const std::string& folder);
  ~FoldersMadeAbove();
  FoldersMadeAbove(const FoldersMadeAbove&) = delete;
  FoldersMadeAbove& operator=(const FoldersMadeAbove&) = delete;

 private:
  std::vector<std::string> missing_;  // from the top down
};

}  // namespace mosaic
