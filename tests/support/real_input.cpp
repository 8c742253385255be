/*
 * Sends keys, clicks and focus changes through the xdotool program, so that they reach Qt by way
 * of the window system, and reads back window geometry and screen pixels. Since such input arrives
 * some time after xdotool ends, StrokeKeys and FocusWindow also wait for its effect in Qt.
 */
#include "support/real_input.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace mosaic {

namespace {

constexpr int kXdotoolTimeoutMs = 30000;
constexpr int kInputTimeoutMs = 20000;

// Eats the F12 strokes that mark the end of a key sequence and notes the release.
class EndMarker : public QObject {
 public:
  bool released = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    // Everything but F12 goes on to its receiver untouched.
    if (!key || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F12) {
      return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyRelease) released = true;
    return true;
  }
};

}  // namespace

bool Xdotool(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("xdotool"), arguments);
  // A program that could not be started also fails here, as waitForFinished then returns false.
  if (!process.waitForFinished(kXdotoolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    qWarning("xdotool %s failed", qPrintable(arguments.join(' ')));
    return false;
  }
  return true;
}

// F12 is sent last, so its release shows that the earlier strokes have been delivered. The keys
// must not include F12 themselves: it would end the wait early and never reach the widget.
bool StrokeKeys(const QStringList& keys) {
  EndMarker marker;
  qApp->installEventFilter(&marker);
  const bool sent = Xdotool(QStringList{"key", "--delay", "20"} + keys + QStringList{"F12"});
  const bool arrived = sent && QTest::qWaitFor([&] { return marker.released; }, kInputTimeoutMs);
  qApp->removeEventFilter(&marker);
  return arrived;
}

bool MovePointer(const QPoint& global) {
  return Xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
}

bool ClickCentre(const QWidget& widget) {
  return MovePointer(widget.mapToGlobal(widget.rect().center())) && Xdotool({"click", "1"});
}

bool FocusWindow(QWidget& window) {
  return Xdotool({"windowfocus", "--sync", QString::number(window.winId())}) &&
         QTest::qWaitForWindowActive(&window, kInputTimeoutMs);
}

// An empty rectangle means that xdotool failed.
QRect ServerGeometry(const QWidget& window) {
  QProcess process;
  process.start(QStringLiteral("xdotool"),
                {"getwindowgeometry", "--shell", QString::number(window.winId())});
  if (!process.waitForFinished(kXdotoolTimeoutMs) || process.exitCode() != 0) return {};
  // Lines X=, Y=, WIDTH=, HEIGHT= (and WINDOW=, SCREEN=).
  QRect geometry;
  for (const QString& line : QString::fromLatin1(process.readAllStandardOutput()).split('\n')) {
    const QStringList pair = line.split('=');
    // Skips the empty piece after the last line break.
    if (pair.size() != 2) continue;
    const int value = pair[1].toInt();
    if (pair[0] == "X") geometry.moveLeft(value);
    if (pair[0] == "Y") geometry.moveTop(value);
    if (pair[0] == "WIDTH") geometry.setWidth(value);
    if (pair[0] == "HEIGHT") geometry.setHeight(value);
  }
  return geometry;
}

QImage ScreenPixels(const QRect& area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Window 0 is the whole screen, so the area is in screen coordinates and includes whatever
  // covers the window.
  return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

}  // namespace mosaic
