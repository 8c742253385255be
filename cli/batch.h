// Running mosaic-cut's command line: the pictures of a batch, several at a time, each
// failure reported and the others still cut.
#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"

namespace mosaic {

// The folder each picture's fragments go to, ending in "/": the output folder for one
// picture; for several, a folder inside it named after each picture (its file name
// without the extension, or the whole file name when that would be empty, "." or
// "..", so that no folder is outside the output folder or the output folder itself).
// Raises UsageError when two pictures would share a folder, or for a picture path
// whose file name is empty, "." or "..".
std::vector<std::string> PictureFolders(const std::string& output, const std::vector<std::string>& pictures);

// Cuts every picture of `arguments`; returns the exit status: 0 when every picture was
// cut, 1 when any failed.
int RunBatch(const CutArguments& arguments);

}  // namespace mosaic
