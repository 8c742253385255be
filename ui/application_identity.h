// How the desktop knows the tool: one name, the id of its desktop entry
// (org.example.mosaic.desktop). It is the application name, so Qt puts it in the
// class of the windows' WM_CLASS on X11 (the entry's StartupWMClass), and the
// desktop file name, which is also the application id on Wayland; the menu, the task
// bar and the window switcher then match the windows with the entry and its icon. The
// window icon is the design's 3 x 3 grid, the same picture the menu shows.
#pragma once

#include <QString>

namespace mosaic {

// org.example.mosaic, as the build names it for the installed files too.
QString ApplicationId();

// Gives the running application its name, desktop file name and window icon. Window
// titles stay as designed: no display name is set, which Qt would append to them.
void SetApplicationIdentity();

}  // namespace mosaic
