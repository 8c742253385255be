// Replacing a set of files in a folder as one: either every new file is at its name
// and the old files are out of the way, or the folder holds exactly what it held.
//
// Each step is a rename between folders opened once (dirfds), so a path component
// that changes meanwhile cannot redirect a step: a new file is swapped with the old
// one of its name (renameat2 RENAME_EXCHANGE: the old one lands in the staging folder
// under that name) or moved to a free name without replacing anything
// (RENAME_NOREPLACE); a displaced file is moved into the aside folder. Where the file
// system cannot swap (EINVAL), the old file is moved aside first and the new one put
// in its place. Before the first step a journal of every name (commit_journal.h) is
// made durable in the staging folder; on a failure, every step the folders show done
// is undone by it, in reverse, and the journal goes; when the commit is done it goes
// as the last step. A commit cut short (SIGKILL, a power loss) leaves the journal for
// the next run to roll back; so does a rollback that could not finish. Nothing is
// deleted here: the old files end in the staging folder and its aside folder, which
// their owner removes once the commit has returned, unless the journal stayed. A name taken by a
// folder is never swapped away (a folder that a swap brought back is swapped again
// and refused), so a user's folder never lands where it would be removed.
#pragma once

#include <string>
#include <vector>

namespace mosaic {

// Puts staging_folder/names[i] at target_folder/names[i] for every i and moves every target_folder/displaced[j]
// out of the way (into `aside_folder`, made inside the staging folder), all or nothing: on any failure the target
// folder holds exactly what it held before, and the error raised names final paths only.
//
// The folders are paths with or without a final "/"; the three must be on one file
// system. `aside_folder` is made only when something goes aside (made when missing;
// may already exist). A displaced name that is also in `names`, or that is no longer
// there, is skipped. Raises EFCreateError "Cannot create file DIR/3.bmp: reason" (or
// "Cannot replace file DIR/7.bmp: ..." for a displaced one); when an undo step fails
// too, the message goes on to name the files that could not be put back ("; could not
// put back the earlier DIR/1.bmp", "; could not take away the new DIR/2.bmp": reason,
// then "; kept for the next cut into DIR/ to put back"), and the journal stays.
void CommitSet(const std::string& staging_folder, const std::string& target_folder,
               const std::vector<std::string>& names, const std::vector<std::string>& displaced,
               const std::string& aside_folder);

}  // namespace mosaic
