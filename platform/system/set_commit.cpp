#include "platform/system/set_commit.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <unordered_set>
#include <utility>

#include "platform/base/errors.h"
#include "platform/system/errno_text.h"

namespace mosaic {

namespace {

std::string WithSlash(const std::string& folder) { return folder.ends_with('/') ? folder : folder + "/"; }

std::string WithoutSlash(const std::string& folder) {
  return folder.size() > 1 && folder.ends_with('/') ? folder.substr(0, folder.size() - 1) : folder;
}

// An open folder, closed on every path out.
class FolderFd {
 public:
  FolderFd() = default;
  FolderFd(int at, const std::string& path, int flags)
      : fd_(::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags)) {}
  ~FolderFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  FolderFd& operator=(FolderFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int Get() const { return fd_; }
  bool Open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// 0 when the rename was done, else its errno.
int Rename(int from_dir, const std::string& name, int to_dir, unsigned flags) {
  return ::renameat2(from_dir, name.c_str(), to_dir, name.c_str(), flags) == 0 ? 0 : errno;
}

// What is at `name` in `dir`: 0 with its mode, else the errno (ENOENT: nothing).
int Lookup(int dir, const std::string& name, mode_t& mode) {
  struct stat info {};
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  mode = info.st_mode;
  return 0;
}

bool IsFolder(int dir, const std::string& name) {
  mode_t mode = 0;
  return Lookup(dir, name, mode) == 0 && S_ISDIR(mode);
}

// Moves `name` from one folder to the other without replacing anything there; where
// the file system (EINVAL) or the kernel (ENOSYS) cannot refuse to replace, a look
// first, then a plain rename.
int MoveToFreeName(int from_dir, const std::string& name, int to_dir) {
  const int error = Rename(from_dir, name, to_dir, RENAME_NOREPLACE);
  if (error != EINVAL && error != ENOSYS) return error;
  mode_t mode = 0;
  const int found = Lookup(to_dir, name, mode);
  if (found == 0) return EEXIST;
  if (found != ENOENT) return found;
  return Rename(from_dir, name, to_dir, 0);
}

// What a step did to which final path, for its message: "Cannot create file", DIR/3.bmp.
struct StepTarget {
  std::string action;
  std::string path;
};

// Thrown inside a step; CommitSet turns it into the rollback.
struct StepFailure {
  StepTarget target;
  std::string reason;
};

[[noreturn]] void Fail(const StepTarget& target, int error) { throw StepFailure{target, ErrnoText(error)}; }

// One commit: the folders open, the steps done so far.
class SetCommit {
 public:
  SetCommit(const std::string& staging_folder, const std::string& target_folder, const std::string& aside_folder)
      : target_path_(WithSlash(target_folder)), aside_path_(WithoutSlash(aside_folder)) {
    staging_ = FolderFd(AT_FDCWD, staging_folder, O_NOFOLLOW);
    if (!staging_.Open()) Fail({"Cannot write into folder", target_path_}, errno);
    target_ = FolderFd(AT_FDCWD, target_folder, 0);
    if (!target_.Open()) Fail({"Cannot write into folder", target_path_}, errno);
    // The aside folder is reached from the staging folder's fd when it lies inside it.
    const std::string staging_prefix = WithSlash(staging_folder);
    if (aside_path_.starts_with(staging_prefix) && aside_path_.size() > staging_prefix.size()) {
      aside_at_ = staging_.Get();
      aside_path_ = aside_path_.substr(staging_prefix.size());
    }
  }

  // Puts the new file `name` at its name: swapped with the old one, or moved to a
  // free name.
  void PutInPlace(const std::string& name) {
    if (can_exchange_) {
      const int error = Rename(staging_.Get(), name, target_.Get(), RENAME_EXCHANGE);
      if (error == 0) {
        done_.push_back({Step::kExchanged, name});
        // A folder there was swapped out: it goes back by the undo, and is refused.
        if (IsFolder(staging_.Get(), name)) Fail(CreateTarget(name), EISDIR);
        return;
      }
      if (error == ENOENT) return PutAtFreeName(name);
      if (error != EINVAL && error != ENOSYS) Fail(CreateTarget(name), error);
      can_exchange_ = false;
    }
    mode_t mode = 0;
    const int found = Lookup(target_.Get(), name, mode);
    if (found == ENOENT) return PutAtFreeName(name);
    if (found != 0) Fail(CreateTarget(name), found);
    if (S_ISDIR(mode)) Fail(CreateTarget(name), EISDIR);
    MoveAside(name, CreateTarget(name));
    PutAtFreeName(name);
  }

  // Moves the old file `name` into the aside folder.
  void Displace(const std::string& name) {
    mode_t mode = 0;
    const int found = Lookup(target_.Get(), name, mode);
    if (found == ENOENT) return;
    if (found != 0) Fail(ReplaceTarget(name), found);
    if (S_ISDIR(mode)) Fail(ReplaceTarget(name), EISDIR);
    MoveAside(name, ReplaceTarget(name));
  }

  // Undoes every step done, in reverse; raises the error of the failed step, followed
  // by the files that could not be put back (an old one left out of the folder, or a
  // new one left in it), if any.
  [[noreturn]] void RollBack(const StepFailure& failure) {
    std::string old_files, new_files;
    int undo_error = 0;
    for (auto step = done_.rbegin(); step != done_.rend(); ++step) {
      const int error = Undo(*step);
      if (error == 0) continue;
      // Undone in reverse, told in the order of the names.
      std::string& list = step->step == Step::kPlaced ? new_files : old_files;
      list = target_path_ + step->name + (list.empty() ? "" : ", ") + list;
      if (undo_error == 0) undo_error = error;
    }
    done_.clear();
    std::string stuck;
    if (!old_files.empty()) stuck += "; could not put back the earlier " + old_files;
    if (!new_files.empty()) stuck += "; could not take away the new " + new_files;
    throw EFCreateError(failure.target.action, failure.target.path,
                        stuck.empty() ? failure.reason : failure.reason + stuck + ": " + ErrnoText(undo_error));
  }

 private:
  enum class Step {
    kExchanged,   // the new file and the old one swapped
    kPlaced,      // the new file moved to a free name
    kMovedAside,  // the old file moved into the aside folder
  };
  struct Done {
    Step step;
    std::string name;
  };

  StepTarget CreateTarget(const std::string& name) const { return {"Cannot create file", target_path_ + name}; }
  StepTarget ReplaceTarget(const std::string& name) const { return {"Cannot replace file", target_path_ + name}; }

  void PutAtFreeName(const std::string& name) {
    const int error = MoveToFreeName(staging_.Get(), name, target_.Get());
    if (error != 0) Fail(CreateTarget(name), error);
    done_.push_back({Step::kPlaced, name});
  }

  void MoveAside(const std::string& name, const StepTarget& target) {
    OpenAside(target);
    if (const int error = MoveToFreeName(target_.Get(), name, aside_.Get()); error != 0) Fail(target, error);
    done_.push_back({Step::kMovedAside, name});
    // A folder that took the file's place meanwhile goes back by the undo, and is refused.
    if (IsFolder(aside_.Get(), name)) Fail(target, EISDIR);
  }

  void OpenAside(const StepTarget& target) {
    if (aside_.Open()) return;
    if (::mkdirat(aside_at_, aside_path_.c_str(), 0700) != 0 && errno != EEXIST) Fail(target, errno);
    aside_ = FolderFd(aside_at_, aside_path_, O_NOFOLLOW);
    if (!aside_.Open()) Fail(target, errno);
  }

  int Undo(const Done& step) {
    switch (step.step) {
      case Step::kExchanged:
        return Rename(staging_.Get(), step.name, target_.Get(), RENAME_EXCHANGE);
      case Step::kPlaced: {
        const int error = MoveToFreeName(target_.Get(), step.name, staging_.Get());
        // The new file must leave the name; deleting it loses nothing of the user's.
        if (error != 0 && ::unlinkat(target_.Get(), step.name.c_str(), 0) == 0) return 0;
        return error;
      }
      case Step::kMovedAside:
        return MoveToFreeName(aside_.Get(), step.name, target_.Get());
    }
    return EINVAL;
  }

  std::string target_path_;
  std::string aside_path_;
  FolderFd staging_;
  FolderFd target_;
  FolderFd aside_;
  int aside_at_ = AT_FDCWD;
  bool can_exchange_ = true;
  std::vector<Done> done_;
};

}  // namespace

void CommitSet(const std::string& staging_folder, const std::string& target_folder,
               const std::vector<std::string>& names, const std::vector<std::string>& displaced,
               const std::string& aside_folder) {
  std::unique_ptr<SetCommit> commit;
  try {
    commit = std::make_unique<SetCommit>(staging_folder, target_folder, aside_folder);
  } catch (const StepFailure& failure) {
    throw EFCreateError(failure.target.action, failure.target.path, failure.reason);
  }
  const std::unordered_set<std::string> placed(names.begin(), names.end());
  try {
    for (const std::string& name : names) commit->PutInPlace(name);
    for (const std::string& name : displaced) {
      if (!placed.contains(name)) commit->Displace(name);
    }
  } catch (const StepFailure& failure) {
    commit->RollBack(failure);
  }
}

}  // namespace mosaic
