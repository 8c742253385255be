/*
 * Records a folder tree as a map from path to kind and content, and compares two such maps. Both
 * sides hold plain strings, so a snapshot stays comparable after the tree has changed.
 */
#include "support/tree_snapshot.h"

#include <filesystem>
#include <system_error>

#include "support/program_run.h"

namespace mosaic {

TreeSnapshot SnapshotOf(const std::string& root) {
  namespace fs = std::filesystem;
  TreeSnapshot snapshot;
  std::error_code error;
  for (fs::recursive_directory_iterator at(root, error), end; !error && at != end; at.increment(error)) {
    const fs::path& path = at->path();
    const std::string relative = fs::relative(path, root).string();
    // Looks at the entry itself; a status that followed links would report the target's kind.
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) {
      snapshot[relative] = "link " + fs::read_symlink(path).string();
    } else if (fs::is_directory(status)) {
      snapshot[relative] = "folder";
    } else if (fs::is_regular_file(status)) {
      snapshot[relative] = "file " + TextOf(path.string());
    } else {
      snapshot[relative] = "other";
    }
  }
  return snapshot;
}

std::string TreeDifferences(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::string differences;
  for (const auto& [path, what] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      differences += "gone " + path + "\n";
    } else if (now->second != what) {
      // The kind is part of the text, so a file replaced by a folder counts as changed too.
      differences += "changed " + path + "\n";
    }
  }
  for (const auto& [path, what] : after) {
    if (!before.contains(path)) differences += "new " + path + "\n";
  }
  return differences;
}

}  // namespace mosaic
