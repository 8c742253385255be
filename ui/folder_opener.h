// Opening a folder in the user's file manager through the desktop's opener, xdg-open
// (found on PATH), as Qt's own URL handler would, but with the folder's bytes kept: the
// opener gets a file URL percent-encoded from the bytes of the path, so a name that is
// not UTF-8 reaches the file manager as it is. The opener runs on its own (under some
// desktops it stays until the file manager it started is closed) and may outlive the
// tool; when it cannot be started, or ends with an error, the error box says that no
// file manager took the folder.
#pragma once

#include <string>

namespace mosaic {

// "file://" and `path`, every byte but the letters, digits, "-", ".", "_", "~" and "/"
// written as %XX.
std::string FileUrl(const std::string& path);

// Starts the opener for `folder`, a local path, and returns at once. Raises
// EInOutError "Cannot open folder X: no file manager took it (cannot start xdg-open:
// reason)" when it cannot be started; when it ends with an error later, the error box
// shows "Cannot open folder X: no file manager took it (xdg-open ended with exit status
// N)".
void OpenFolder(const std::string& folder);

}  // namespace mosaic
