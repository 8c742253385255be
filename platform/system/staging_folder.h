// The hidden folder a set of new files is written into before any of them takes its
// name, so that a reader of the output folder sees no half-written set, and so that a
// run that ends at any step leaves nothing behind.
//
// Where it is made: beside an output folder that does not exist yet (".NAME" +
// marker, in the folder above; a NAME too long for that to fit in NAME_MAX is cut and
// followed by "~" and a hash of the whole of it), so that one rename makes the output folder with every
// file in it; inside an existing one (the marker alone), whose files then take their
// names through CommitSet (set_commit.h). The marker is
// ".mosaic-cut-<pid>-<start>-<serial>-<hex>": the creating process, its start time
// (clock ticks after boot, /proc/<pid>/stat; 0 when unknown), a number counted up in
// the process, and 32 random bits. StagingFolderName is the only place that writes it
// and ParseStagingFolderName the only one that reads it.
//
// Which folders are left by runs that have ended: the creating process holds an
// exclusive flock on the folder's own descriptor for as long as the folder exists, and
// a lock goes with its process however the process ends (SIGKILL too). A folder of
// this naming whose lock can be taken is a candidate; it is left alone still when its
// process is alive (kill(pid, 0)) with the start time of its name, for that is a run
// between making its folder and locking it. A candidate is removed while its lock is
// held, so the run that made it (should it be alive after all, in another PID
// namespace) waits for the lock and then finds its folder gone: it checks, after
// locking, that the folder at its path is still the one it made, and makes another
// otherwise. So a live run's folder is never removed, whatever the PIDs say; a reused
// PID only keeps a stale folder until that process ends. Names of the marker's shape
// without a start time (".mosaic-cut-<pid>-<serial>-<hex>", from versions that took no
// lock) are removed only when their process is gone.
//
// A folder of this naming is removed only when it is known to be ours: it holds the
// owner mark (a file ".owner" holding the folder's name, written right after the folder
// is made and locked) or a commit journal (commit_journal.h), or it is empty (a run
// killed between making it and marking it). One that holds anything else may be a
// user's, and stays. A folder with a journal is a commit cut short: the sweep first
// rolls it back, under the output folder's lock, and removes the folder only once
// nothing is left to undo; else it stays, journal and all, for the next run to retry.
//
// Removal never follows a symbolic link (a link inside is removed as a link, what it
// points to stays) and goes down into every folder inside: files moved aside into the
// staging folder go with it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mosaic {

// What a staging folder's name says about the run that made it.
struct StagingMark {
  int64_t pid = 0;
  uint64_t start = 0;  // 0: not known, or a name without a start time
  uint64_t serial = 0;
  uint32_t random = 0;
  bool has_start = true;  // false for the older names without a start time

  bool operator==(const StagingMark&) const = default;
};

// The name of a staging folder beside the output folder named `output_name`
// (".NAME.mosaic-cut-..."), or inside it when `output_name` is empty
// (".mosaic-cut-...").
std::string StagingFolderName(const std::string& output_name, const StagingMark& mark);

// The mark of `entry` when it is exactly a name StagingFolderName gives for
// `output_name` (or an older one without a start time); nothing for any other name.
std::optional<StagingMark> ParseStagingFolderName(const std::string& output_name, const std::string& entry);

// Removes the staging folders of `output_name` (as StagingFolderName names them) in
// the folder `parent` ("" for the working folder) whose runs have ended; folders of
// live runs, folders not marked as ours and every other name stay. What cannot be
// removed stays for a later run; false when that is a commit that could not be rolled
// back all the way (some of the user's old files are still out of their folder).
bool RemoveStaleStagingFolders(const std::string& parent, const std::string& output_name);

// The sweep for the output folder `folder` (ending in "/"): of the staging folders
// beside it and inside it. False as RemoveStaleStagingFolders tells.
bool RemoveStaleStagingFoldersOf(const std::string& folder);

// Writes the owner mark for a staging folder named `name` into the open folder
// `folder_fd`; 0 when done, else the errno.
int WriteOwnerMark(int folder_fd, const std::string& name);

// Removes everything inside the open folder `folder_fd`, never following a link;
// true when it is empty afterwards.
bool RemoveFolderContents(int folder_fd);

class StagingFolder {
 public:
  // For the output folder `folder` (ending in "/"): makes the folders above it when
  // missing (and `folder` itself when it is to be filled in place), removes the
  // staging folders of ended runs for it, and makes and locks a fresh one. Raises
  // EInOutError "Cannot create folder X: reason" (or "Cannot write into folder X:
  // reason" for an existing output folder), X a folder the user named, never the
  // hidden one.
  explicit StagingFolder(const std::string& folder);
  // Removes the staging folder and whatever is left in it, unless it became the
  // output folder.
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // The staging folder, ending in "/": write the files here.
  const std::string& Path() const { return path_; }

  // Puts every file of `names` (written into Path()) at its name in the output folder,
  // moving the output folder's files that `displaced_now` gives out of the way: by one
  // rename of the whole folder when the output folder did not exist (nor appeared
  // meanwhile), else through CommitSet, all or nothing as it promises. CommitSet runs
  // under the output folder's lock (folder_lock.h), and `displaced_now` is called under
  // it just before, so that it sees the folder as no other run changes it until the
  // commit is done: it may raise, to refuse the commit. Raises the error to report; when
  // the commit's rollback could not finish, the staging folder stays with its journal.
  // Not called: nothing of the staging folder reaches the output folder.
  void Commit(const std::vector<std::string>& names,
              const std::function<std::vector<std::string>()>& displaced_now);
  // The same with a list found beforehand.
  void Commit(const std::vector<std::string>& names, const std::vector<std::string>& displaced = {});

 private:
  void Make(const std::string& parent, const std::string& output_name);
  void Remove();

  std::string folder_;  // the output folder, ending in "/"
  std::string path_;    // the staging folder, ending in "/"
  int fd_ = -1;         // the staging folder's own descriptor, holding its lock
  bool beside_ = false;   // made beside the output folder, which did not exist
  bool renamed_ = false;  // became the output folder
  bool committed_ = false;  // its files took their names
};

}  // namespace mosaic
