// The window sizes of the design are outer sizes at 96 dpi, frame included. Qt sizes a
// top-level widget by its client area, so these helpers add or take off the frame: the
// window manager's own once it has framed a window and reported it, else the frame the
// design was drawn with, a Windows frame (a 4-pixel border left, right and at the
// bottom and a 30-pixel caption), which also stands in when there is no window manager.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QWidget>

namespace mosaic {

inline constexpr QMargins kDesignFrame{4, 30, 4, 4};

// The frame `window` has on the screen, or the one it will get: the last frame a window
// manager reported for a window of this run in its normal state, else kDesignFrame.
QMargins WindowFrame(const QWidget& window);

// Gives the window the client area of an outer size of width x height.
void SetOuterSize(QWidget& window, int width, int height);
QSize OuterSize(const QWidget& window);

// The platform's centring on the screen (poScreenCenter): the outer window at
// (screen − outer) div 2 on each side, rounded toward zero and never above or left of
// the screen. ScreenCentrePosition is where the outer window's top left goes.
QPoint ScreenCentrePosition(const QWidget& window);
void PlaceAtScreenCentre(QWidget& window);

// A window manager tells a window's frame only after the window is on the screen, so a
// window is first sized (and centred) by the frame known before. FrameWatch keeps the
// outer size, and the centring of a centred showing, when the frame then turns out
// different: it resizes the client area to the same outer size and centres again.
class FrameWatch : public QObject {
 public:
  explicit FrameWatch(QWidget& window);

  // Centres the window, and centres it again should its frame change before the frame
  // is known for this showing.
  void Centre();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Re-sizes and re-centres once the window manager's frame differs from the one
  // the window was placed by.
  void CheckFrame();

  QWidget& window_;
  QMargins placed_by_;    // the frame the window's size and place were made for
  bool centred_ = false;  // this showing was centred
  bool watching_ = false; // from a showing until its real frame is known
};

}  // namespace mosaic
