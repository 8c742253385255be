// Shows a window as owned by another: kept above its owner, minimised with it and out of
// the task list, as an owned window is on the desktop the design was made for. Input to
// the owner is not blocked.
#pragma once

#include <QWidget>

namespace mosaic {

// Makes `owner` the transient parent of `window` and shows `window`. On X11 Qt names a
// transient parent to the window manager (WM_TRANSIENT_FOR) only for dialogs and tool
// windows, and clears it at each showing of any other window, so it is named here once
// the window is shown.
void ShowOwned(QWidget& window, const QWidget& owner);

}  // namespace mosaic
