// The folder one picture's fragments go to, as the user sees it: checked before
// anything is written, so that a cut that cannot finish, or one that would mix its
// files with an earlier cut's, is refused while the folder is as it was; and the
// messages of the writers, which write under hidden names first, told with the final
// paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/fragment_names.h"

namespace mosaic {

// Checks that `folder` (ending in "/") can take the files `names` (CheckFolderTakes),
// and finds the files of earlier cuts there: those under `names`, and those `pattern`
// gives any fragment of any grid with `extension` (a larger cut's 5.bmp ... 16.bmp),
// never folders. Without `overwrite` any such file refuses the cut with an
// EFCreateError that counts them and names --overwrite; with it, returns the ones
// outside `names`, which the commit moves out of the way (sorted). Files under other
// names are never counted.
std::vector<std::string> CheckDestination(const std::string& folder, const std::vector<std::string>& names,
                                          const FragmentNamePattern& pattern, std::string_view extension,
                                          bool overwrite);

// Raises again the error being handled, with every `staging` (a hidden folder's path,
// ending in "/") in its message told as `folder`, the path the file was written for:
// the same class of error (the platform's classes of errors.h), the same reason. Any
// other error, and one whose message names no hidden path, goes on as it is. Only
// inside a catch block.
[[noreturn]] void RethrowWithFinalPaths(const std::string& staging, const std::string& folder);

}  // namespace mosaic
