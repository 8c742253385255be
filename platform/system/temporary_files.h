// Temporary files in the system's folder for them.
#pragma once

#include <string>

namespace mosaic {

// Creates a new, empty file with a unique name and the extension ".bmp" in the system's
// folder for temporary files ($TMPDIR, else /tmp) and returns its path. No existing file
// is ever replaced. Raises EFCreateError when no such file can be made.
std::string CreateTemporaryBmpFile();

}  // namespace mosaic
