// The journal of a commit of a set of files (set_commit.h), so that a commit cut short
// by SIGKILL or a power loss can be rolled back by the next run.
//
// Written into the staging folder under kJournalName (no fragment has that name: a
// fragment's name ends in its kind's extension) and made durable (the file and the
// staging folder synced) before the commit's first step. It names the target folder
// (st_dev, st_ino) and, for every name the commit touches, whether a new file takes it
// or an old one goes aside, with the identity of that file (the new one, or the
// displaced old one). Whether a step was done is read off the folders afterwards: after
// a swap both names exist either way, and the identity tells which holds which. So the
// rollback needs no record of the steps done, and may be run again after it failed
// half way: it undoes what it sees, and nothing else.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace mosaic {

inline constexpr std::string_view kJournalName = ".journal";

// A file's identity on its file system.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;

  bool operator==(const FileIdentity&) const = default;
};

struct JournalEntry {
  std::string name;
  bool displaced = false;  // an old file that goes aside; else a new file that takes the name
  FileIdentity file;       // the new file, or the displaced old one

  bool operator==(const JournalEntry&) const = default;
};

struct CommitJournal {
  FileIdentity target;  // the folder the files go into
  std::vector<JournalEntry> entries;

  bool operator==(const CommitJournal&) const = default;
};

// The journal's bytes, and the journal those bytes hold.
std::string JournalText(const CommitJournal& journal);

enum class JournalState {
  kNone,      // no journal
  kCut,       // cut short while it was written: no step of its commit had begun
  kComplete,  // read whole
  kForeign,   // not a journal this program writes, or unreadable: nothing may be undone by it
};

struct JournalRead {
  JournalState state = JournalState::kNone;
  CommitJournal journal;
};

JournalRead ParseJournal(std::string_view text);

// Writes `journal` into the open staging folder `staging_fd` and makes it durable;
// 0 when done, else the errno (a part written is removed).
int WriteJournal(int staging_fd, const CommitJournal& journal);

// Reads the journal of the open staging folder `staging_fd`.
JournalRead ReadJournal(int staging_fd);

// Removes the journal of `staging_fd`; 0 when it is gone, else the errno.
int RemoveJournal(int staging_fd);

// What a rollback could not undo: the names whose old file is still out of the target
// folder, and those whose new file is still in it, in the journal's order; `error` the
// first failure's errno.
struct RollbackLeft {
  std::vector<std::string> old_files;
  std::vector<std::string> new_files;
  int error = 0;

  bool Done() const { return old_files.empty() && new_files.empty(); }
};

// Undoes every step of the commit `journal` describes that is seen done: a new file at
// its name is swapped back with the old one the staging folder holds under that name,
// or moved back into the staging folder (deleted, when it cannot move: it is no file
// of the user's); what the aside folder holds under a name goes back to it. The
// folders are open: `aside_fd` is -1 when there is no aside folder.
RollbackLeft RollBack(const CommitJournal& journal, int staging_fd, int target_fd, int aside_fd);

}  // namespace mosaic
