#include "ui/window_frame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace mosaic {

namespace {

QSize FrameSize(const QMargins& frame) {
  return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

// The frame the window manager draws around `window` now; null while it draws none
// (not yet, or no window manager at all). While a window manager takes a window over,
// Qt on X11 may work out a frame from a window tree still in change; such a frame has
// sides below 0 or as large as the window and is taken for none.
QMargins ReportedFrame(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  if (handle == nullptr || !handle->isVisible()) return {};
  const QMargins frame = handle->frameMargins();
  const bool plausible = frame.left() >= 0 && frame.right() >= 0 && frame.top() >= 0 &&
                         frame.bottom() >= 0 && frame.left() + frame.right() < window.width() &&
                         frame.top() + frame.bottom() < window.height();
  return plausible ? frame : QMargins();
}

// The last frame a window manager gave a window of this run in its normal state; null
// before any. Kept for the windows not framed yet: the next showing of a window, and the
// result window's first, then start at the right size.
QMargins& LearntFrame() {
  static QMargins learnt;
  return learnt;
}

void Learn(const QWidget& window, const QMargins& reported) {
  // A maximised or full-screen window may lose its borders; that frame is its own.
  if (!(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) LearntFrame() = reported;
}

// The frame a window manager gave `window`, or, while it has none, the learnt frame.
QMargins KnownFrame(const QWidget& window) {
  const QMargins reported = ReportedFrame(window);
  if (reported.isNull()) return LearntFrame();
  Learn(window, reported);
  return reported;
}

}  // namespace

QMargins WindowFrame(const QWidget& window) {
  const QMargins known = KnownFrame(window);
  return known.isNull() ? kDesignFrame : known;
}

void SetOuterSize(QWidget& window, int width, int height) {
  window.resize(QSize(width, height) - FrameSize(WindowFrame(window)));
}

QSize OuterSize(const QWidget& window) { return window.size() + FrameSize(WindowFrame(window)); }

QPoint ScreenCentrePosition(const QWidget& window) {
  const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return {0, 0};
  const QRect area = screen->geometry();
  const QSize outer = OuterSize(window);
  // Integer division truncates toward zero, as the platform's div does.
  const int left = std::max(0, (area.width() - outer.width()) / 2);
  const int top = std::max(0, (area.height() - outer.height()) / 2);
  return area.topLeft() + QPoint(left, top);
}

void PlaceAtScreenCentre(QWidget& window) {
  // The client area is placed, which Qt does the same way whether or not it knows the
  // frame yet (a frame position it turns into a client position by the frame it last
  // knew, which may be none for a window just taken off the screen). With no frame
  // known the client area itself is centred.
  const QMargins known = KnownFrame(window);
  window.setGeometry(QRect(ScreenCentrePosition(window) + QPoint(known.left(), known.top()), window.size()));
}

FrameWatch::FrameWatch(QWidget& window) : QObject(&window), window_(window) {
  window_.installEventFilter(this);
}

void FrameWatch::Centre() {
  PlaceAtScreenCentre(window_);
  centred_ = true;
}

bool FrameWatch::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &window_ && watched != window_.windowHandle()) return false;
  switch (event->type()) {
    case QEvent::Show:
      if (watched != &window_) break;
      placed_by_ = WindowFrame(window_);
      watching_ = true;
      // The native window learns of its frame: on X11 with the window manager's
      // configure, elsewhere maybe only with the first expose.
      window_.windowHandle()->installEventFilter(this);
      break;
    case QEvent::Hide:
      watching_ = false;
      centred_ = false;
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose:
      if (watching_) CheckFrame();
      break;
    default:
      break;
  }
  return false;
}

void FrameWatch::CheckFrame() {
  const QMargins reported = ReportedFrame(window_);
  if (reported.isNull()) return;
  watching_ = false;
  Learn(window_, reported);
  if (reported != placed_by_) {
    const QSize outer = window_.size() + FrameSize(placed_by_);
    placed_by_ = reported;
    window_.resize(outer - FrameSize(reported));
  }
  // Centred again in any case: a window placed before its frame was known may have
  // been put with its client area where the frame belongs.
  if (centred_) PlaceAtScreenCentre(window_);
}

}  // namespace mosaic
