// An exclusive lock on a folder, so that runs writing into the same folder commit one
// after another: an flock on the folder's own descriptor, held until destruction (and
// gone with the process however it ends). Blocks while another run holds it. Where the
// file system takes no locks, nothing is held and nothing blocks.
#pragma once

#include <string>

namespace mosaic {

class FolderLock {
 public:
  // Raises EInOutError "Cannot write into folder X: reason" when `folder` cannot be
  // opened.
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace mosaic
