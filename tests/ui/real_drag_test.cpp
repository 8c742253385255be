// Dropping files on the main window from another client on a real X display: a small
// drag source (tests/support/drag_source.cpp) starts a real drag, which the real
// pointer, moved through the X server, carries over to Form1 and lets go. One picture
// file opens, taken as a copy; two files are refused and change nothing.
#include <QApplication>
#include <QEvent>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "support/real_input.h"
#include "support/window_pair.h"
#include "ui/error_box.h"
#include "ui/setka_unit.h"
#include "ui/unit1.h"

using namespace mosaic;

namespace {

constexpr int kTimeoutMs = 30000;

// Counts the drag moves the application handles.
class DragMoves : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::DragMove) ++count;
    return QObject::eventFilter(watched, event);
  }
};

// Reads the source's lines until `line` comes.
bool AwaitLine(QProcess& source, const QByteArray& line) {
  QByteArray said;
  return QTest::qWaitFor(
      [&] {
        said += source.readAllStandardOutput();
        return said.split('\n').contains(line);
      },
      kTimeoutMs);
}

}  // namespace

class RealDragTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();

  void dragFromAnotherClient_data();
  void dragFromAnotherClient();

 private:
  QString WriteBitmap(const QString& name, int width, int height);

  QTemporaryDir folder_;
  std::vector<std::string> errors_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TsetkaForm> result_;
};

QString RealDragTest::WriteBitmap(const QString& name, int width, int height) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  const QString path = folder_.filePath(name);
  bitmap.SaveToFile(path.toStdString());
  return path;
}

void RealDragTest::initTestCase() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  QVERIFY(folder_.isValid());
  SetErrorBoxSink([this](const std::string& text) { errors_.push_back(text); });
  QVERIFY(MakeWindows(form_, result_));
}

void RealDragTest::cleanupTestCase() {
  QCOMPARE(errors_, std::vector<std::string>{});
  DropWindows(form_, result_);
}

void RealDragTest::dragFromAnotherClient_data() {
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<int>("action");
  QTest::addColumn<QString>("widthLabel");
  QTest::addColumn<int>("pictureLoaded");
  const QString none = QString::fromUtf8("ширина:");
  QTest::newRow("two files refused") << QStringList{"a.bmp", "b.bmp"} << int(Qt::IgnoreAction) << none << 0;
  QTest::newRow("one picture") << QStringList{"dropped.bmp"} << int(Qt::CopyAction)
                               << QString::fromUtf8("ширина: 30 pixel") << 1;
}

void RealDragTest::dragFromAnotherClient() {
  QFETCH(QStringList, files);
  QFETCH(int, action);
  QFETCH(QString, widthLabel);
  QFETCH(int, pictureLoaded);
  QStringList paths;
  for (const QString& file : files) paths << WriteBitmap(file, 30, 20);

  QProcess source;
  source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  source.start(QStringLiteral(MOSAIC_DRAG_SOURCE), paths);
  QVERIFY(AwaitLine(source, "ready"));
  // Press in the source's window (160 x 120 at the top left) and move: the drag starts.
  QVERIFY(MovePointer({80, 60}));
  QVERIFY(Xdotool({"mousedown", "1"}));
  for (int step = 1; step <= 4; ++step) QVERIFY(MovePointer({80 + 8 * step, 60 + 6 * step}));
  QVERIFY(AwaitLine(source, "dragging"));

  // Over the main window's picture area, until the window has answered two moves, so
  // the source knows the answer when the button is let go. A move the source makes
  // before its drag has taken the pointer goes unseen, so the pointer goes on moving
  // (a pixel to and fro) until the window sees the drag.
  DragMoves moves;
  qApp->installEventFilter(&moves);
  const QPoint target = form_->ScrollBox1()->mapToGlobal(form_->ScrollBox1()->rect().center());
  const auto answered_move = [&] {
    const int before = moves.count;
    for (int attempt = 0; attempt < 150; ++attempt) {
      if (!MovePointer(target + QPoint(attempt % 2, 0))) return false;
      if (QTest::qWaitFor([&] { return moves.count > before; }, 200)) return true;
    }
    return false;
  };
  const bool answered = answered_move() && answered_move();
  qApp->removeEventFilter(&moves);
  QVERIFY2(answered, "the main window does not see the drag");
  QVERIFY(Xdotool({"mouseup", "1"}));

  QVERIFY(AwaitLine(source, "done " + QByteArray::number(action)));
  // (waitForFinished is false for a process whose end has already been seen.)
  QVERIFY(source.state() == QProcess::NotRunning || source.waitForFinished(kTimeoutMs));
  QCOMPARE(source.exitStatus(), QProcess::NormalExit);
  QCOMPARE(source.exitCode(), 0);
  QTRY_COMPARE_WITH_TIMEOUT(form_->State().PictureLoaded, pictureLoaded, kTimeoutMs);
  QCOMPARE(form_->Label1()->text(), widthLabel);
  if (pictureLoaded == 1) {
    QCOMPARE(QString::fromStdString(form_->State().PictureFileName), paths.front());
    QCOMPARE(form_->StatusText(), paths.front());
  }
}

QTEST_MAIN(RealDragTest)
#include "real_drag_test.moc"
