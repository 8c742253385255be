// Everything under a folder, for tests that a run left a tree byte for byte as it was:
// every entry (hidden ones too) by its path, with its kind and what it holds.
#pragma once

#include <map>
#include <string>

namespace mosaic {

// Path relative to the root -> "file " + its bytes, "folder", "link " + its target, or
// "other"; symbolic links are not followed. Empty when the root cannot be read.
using TreeSnapshot = std::map<std::string, std::string>;

TreeSnapshot SnapshotOf(const std::string& root);

// The entries that differ, one line each ("changed x", "gone x", "new x"), for a
// test's message; "" when the snapshots are the same.
std::string TreeDifferences(const TreeSnapshot& before, const TreeSnapshot& after);

}  // namespace mosaic
