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
// (not yet, or no window manager at all).
QMargins ReportedFrame(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  if (handle == nullptr || !handle->isVisible()) return {};
  return handle->frameMargins();
}

}  // namespace

QMargins WindowFrame(const QWidget& window) {
  // Remembered for the windows of this run that are not framed yet: the next showing
  // of a window, and the result window's first, then start at the right size.
  static QMargins learnt;
  const QMargins reported = ReportedFrame(window);
  if (!reported.isNull()) {
    // A maximised or full-screen window may lose its borders; that frame is its own.
    if (!(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) learnt = reported;
    return reported;
  }
  return learnt.isNull() ? kDesignFrame : learnt;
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
  if (reported == placed_by_) return;
  const QSize outer = window_.size() + FrameSize(placed_by_);
  placed_by_ = reported;
  window_.resize(outer - FrameSize(reported));
  if (centred_) PlaceAtScreenCentre(window_);
}

}  // namespace mosaic
