// The window sizes of the design are outer sizes at 96 dpi, frame included, as a
// Windows frame draws it: a 4-pixel border left, right and at the bottom and a 30-pixel
// caption. Qt sizes a top-level widget by its client area, so these helpers add or
// take off that frame; the window manager's own frame plays no part.
#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

namespace mosaic {

inline constexpr QSize kFrameSize{8, 34};

// Gives the window the client area of an outer size of width x height.
inline void SetOuterSize(QWidget& window, int width, int height) {
  window.resize(width - kFrameSize.width(), height - kFrameSize.height());
}

inline QSize OuterSize(const QWidget& window) { return window.size() + kFrameSize; }

// The platform's centring on the screen (poScreenCenter): the outer window at
// (screen − outer) div 2 on each side, rounded toward zero and never above or left of
// the screen.
QPoint ScreenCentrePosition(const QWidget& window);
inline void PlaceAtScreenCentre(QWidget& window) { window.move(ScreenCentrePosition(window)); }

}  // namespace mosaic
