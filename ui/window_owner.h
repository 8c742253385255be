// Keeps a window with the window that owns it: above its owner, minimised with it and
// out of the task list, as an owned window is on the desktop the design was made for.
// Input to the owner is not blocked.
#pragma once

#include <QWidget>

namespace mosaic {

// Makes `owner` the transient parent of `window`. Call it after every showing of
// `window`: on X11 Qt names a transient parent to the window manager (WM_TRANSIENT_FOR)
// only for dialogs and tool windows, and clears it at each showing of any other.
void KeepWithOwner(QWidget& window, const QWidget& owner);

}  // namespace mosaic
