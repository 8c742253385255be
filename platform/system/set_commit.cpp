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
#include "platform/system/commit_journal.h"
#include "platform/system/errno_text.h"
#include "platform/system/rename_steps.h"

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

bool IsFolder(int dir, const std::string& name) {
  struct stat info {};
  return LookAt(dir, name, info) == 0 && S_ISDIR(info.st_mode);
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

// One commit: the folders open, and its journal.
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

  // Writes the journal of the steps to come, durable before the first of them: the new
  // files `names` and the old files `displaced` that are there.
  void WriteJournalOf(const std::vector<std::string>& names, const std::vector<std::string>& displaced) {
    struct stat info {};
    if (::fstat(target_.Get(), &info) != 0) Fail({"Cannot write into folder", target_path_}, errno);
    journal_.target = {info.st_dev, info.st_ino};
    for (const std::string& name : names) {
      if (const int error = LookAt(staging_.Get(), name, info); error != 0) Fail(CreateTarget(name), error);
      journal_.entries.push_back({name, false, {info.st_dev, info.st_ino}});
    }
    for (const std::string& name : displaced) {
      const int error = LookAt(target_.Get(), name, info);
      if (error == ENOENT) continue;
      if (error != 0) Fail(ReplaceTarget(name), error);
      journal_.entries.push_back({name, true, {info.st_dev, info.st_ino}});
    }
    if (const int error = WriteJournal(staging_.Get(), journal_); error != 0) {
      Fail({"Cannot write into folder", target_path_}, error);
    }
  }

  // Puts the new file `name` at its name: swapped with the old one, or moved to a
  // free name.
  void PutInPlace(const std::string& name) {
    if (can_exchange_) {
      const int error = RenameBetween(staging_.Get(), name, target_.Get(), RENAME_EXCHANGE);
      if (error == 0) {
        // A folder there was swapped out: it goes back by the rollback, and is refused.
        if (IsFolder(staging_.Get(), name)) Fail(CreateTarget(name), EISDIR);
        return;
      }
      if (error == ENOENT) return PutAtFreeName(name);
      if (error != EINVAL && error != ENOSYS) Fail(CreateTarget(name), error);
      can_exchange_ = false;
    }
    struct stat info {};
    const int found = LookAt(target_.Get(), name, info);
    if (found == ENOENT) return PutAtFreeName(name);
    if (found != 0) Fail(CreateTarget(name), found);
    if (S_ISDIR(info.st_mode)) Fail(CreateTarget(name), EISDIR);
    MoveAside(name, CreateTarget(name));
    PutAtFreeName(name);
  }

  // Moves every old file the journal names into the aside folder: that file only, so
  // that the rollback knows each one it finds there.
  void DisplaceOldFiles() {
    for (const JournalEntry& entry : journal_.entries) {
      if (!entry.displaced) continue;
      struct stat info {};
      const int found = LookAt(target_.Get(), entry.name, info);
      if (found == ENOENT) continue;
      if (found != 0) Fail(ReplaceTarget(entry.name), found);
      if (S_ISDIR(info.st_mode)) Fail(ReplaceTarget(entry.name), EISDIR);
      // Another file took the name since the journal was written.
      if (FileIdentity{info.st_dev, info.st_ino} != entry.file) Fail(ReplaceTarget(entry.name), EBUSY);
      MoveAside(entry.name, ReplaceTarget(entry.name));
    }
  }

  // Every step is done: made durable, then the journal goes, its last step.
  void Finish() {
    ::fsync(target_.Get());
    if (aside_.Open()) ::fsync(aside_.Get());
    if (RemoveJournal(staging_.Get()) == 0) ::fsync(staging_.Get());
  }

  // Undoes every step seen done, by the journal; raises the error of the failed step,
  // followed by the files that could not be put back (an old one left out of the
  // folder, or a new one left in it), if any. Then the journal stays with the staging
  // folder, for the next run into the folder to finish the rollback.
  [[noreturn]] void RollBackAfter(const StepFailure& failure) {
    if (!aside_.Open()) aside_ = FolderFd(aside_at_, aside_path_, O_NOFOLLOW);
    const RollbackLeft left = RollBack(journal_, staging_.Get(), target_.Get(), aside_.Get());
    if (left.Done()) {
      RemoveJournal(staging_.Get());
      throw EFCreateError(failure.target.action, failure.target.path, failure.reason);
    }
    std::string stuck;
    if (!left.old_files.empty()) stuck += "; could not put back the earlier " + PathsOf(left.old_files);
    if (!left.new_files.empty()) stuck += "; could not take away the new " + PathsOf(left.new_files);
    throw EFCreateError(failure.target.action, failure.target.path,
                        failure.reason + stuck + ": " + ErrnoText(left.error) + "; kept for the next cut into " +
                            target_path_ + " to put back");
  }

 private:
  StepTarget CreateTarget(const std::string& name) const { return {"Cannot create file", target_path_ + name}; }
  StepTarget ReplaceTarget(const std::string& name) const { return {"Cannot replace file", target_path_ + name}; }

  std::string PathsOf(const std::vector<std::string>& names) const {
    std::string paths;
    for (const std::string& name : names) paths += (paths.empty() ? "" : ", ") + target_path_ + name;
    return paths;
  }

  void PutAtFreeName(const std::string& name) {
    if (const int error = MoveToFreeName(staging_.Get(), name, target_.Get()); error != 0) {
      Fail(CreateTarget(name), error);
    }
  }

  void MoveAside(const std::string& name, const StepTarget& target) {
    OpenAside(target);
    if (const int error = MoveToFreeName(target_.Get(), name, aside_.Get()); error != 0) Fail(target, error);
    // A folder that took the file's place meanwhile goes back by the rollback, and is refused.
    if (IsFolder(aside_.Get(), name)) Fail(target, EISDIR);
  }

  void OpenAside(const StepTarget& target) {
    if (aside_.Open()) return;
    if (::mkdirat(aside_at_, aside_path_.c_str(), 0700) != 0 && errno != EEXIST) Fail(target, errno);
    aside_ = FolderFd(aside_at_, aside_path_, O_NOFOLLOW);
    if (!aside_.Open()) Fail(target, errno);
  }

  std::string target_path_;
  std::string aside_path_;
  FolderFd staging_;
  FolderFd target_;
  FolderFd aside_;
  int aside_at_ = AT_FDCWD;
  bool can_exchange_ = true;
  CommitJournal journal_;
};

}  // namespace

void CommitSet(const std::string& staging_folder, const std::string& target_folder,
               const std::vector<std::string>& names, const std::vector<std::string>& displaced,
               const std::string& aside_folder) {
  std::unique_ptr<SetCommit> commit;
  const std::unordered_set<std::string> placed(names.begin(), names.end());
  std::vector<std::string> going;
  for (const std::string& name : displaced) {
    if (!placed.contains(name)) going.push_back(name);
  }
  try {
    commit = std::make_unique<SetCommit>(staging_folder, target_folder, aside_folder);
    commit->WriteJournalOf(names, going);
  } catch (const StepFailure& failure) {
    throw EFCreateError(failure.target.action, failure.target.path, failure.reason);
  }
  try {
    for (const std::string& name : names) commit->PutInPlace(name);
    commit->DisplaceOldFiles();
  } catch (const StepFailure& failure) {
    commit->RollBackAfter(failure);
  }
  commit->Finish();
}

}  // namespace mosaic
