#include "ui/window_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace mosaic {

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

}  // namespace mosaic
