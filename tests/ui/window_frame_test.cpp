// The windows under a desktop whose window manager draws a frame other than the
// design's: Qt's offscreen platform with its made-up 2-pixel frame, which it reports
// only once a window is on the screen. Each window keeps its designed outer size, frame
// included, and is centred by it; a window moved after that stays where it was put.
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include "support/test_pictures.h"
#include "support/window_pair.h"
#include "support/window_test_run.h"
#include "ui/window_frame.h"

using namespace mosaic;

namespace {

constexpr QMargins kOffscreenFrame{2, 2, 2, 2};

QRect CentredOnScreen(QSize outer) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  return {screen.topLeft() + QPoint(std::max(0, (screen.width() - outer.width()) / 2),
                                    std::max(0, (screen.height() - outer.height()) / 2)),
          outer};
}

}  // namespace

class WindowFrameTest : public QObject {
  Q_OBJECT

 private:
  WindowTestRun run_;

 private slots:
  void initTestCase() { InitResources(); }
  void init() { run_.Start(); }
  void cleanup() { run_.Finish(); }

  void outerSizeWithTheRealFrame_data() {
    QTest::addColumn<int>("window");  // 0: main window; 1: result window after an acceptance
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QSize>("outer");
    QTest::newRow("main window") << 0 << false << QSize(615, 375);
    QTest::newRow("message window") << 1 << false << QSize(230, 210);
    QTest::newRow("mosaic window") << 1 << true << QSize(640, 480);
  }
  void outerSizeWithTheRealFrame() {
    QFETCH(int, window);
    QFETCH(bool, picture);
    QFETCH(QSize, outer);
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    if (picture) {
      const std::string path = run_.Pictures().Path() + "/picture.bmp";
      PatternBitmap(100, 50)->SaveToFile(path);
      WindowPair::Open(QString::fromStdString(path));
      QCOMPARE(Form1->State().PictureLoaded, 1);
    }
    QWidget* shown = Form1;
    if (window == 1) {
      WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));
      shown = setkaForm;
      QVERIFY(QTest::qWaitForWindowExposed(setkaForm));
    }
    QCOMPARE(shown->windowHandle()->frameMargins(), kOffscreenFrame);
    QTRY_COMPARE(shown->frameGeometry(), CentredOnScreen(outer));
    QCOMPARE(shown->size(), outer - QSize(4, 4));
    QCOMPARE(OuterSize(*shown), outer);
    QVERIFY(run_.Windows().Errors().empty());
  }

  // Once the frame is known nothing moves the window again: the user's place is kept,
  // and so is a size the user gives it.
  void userPlaceAndSizeAreKept() {
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QTRY_COMPARE(Form1->frameGeometry(), CentredOnScreen(QSize(615, 375)));
    Form1->move(10, 20);
    Form1->resize(500, 300);
    QTest::qWait(50);
    QCOMPARE(Form1->frameGeometry(), QRect(10, 20, 504, 304));
  }

  // A result window shown again after a close comes back at its outer size with the
  // frame learnt at its first showing, centred.
  void resultWindowShownAgain() {
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    for (int round = 0; round < 2; ++round) {
      WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));
      QVERIFY(QTest::qWaitForWindowExposed(setkaForm));
      QTRY_COMPARE(setkaForm->frameGeometry(), CentredOnScreen(QSize(230, 210)));
      setkaForm->move(0, 0);
      WindowPair::Click(setkaForm->Button3());
      QTRY_VERIFY(!setkaForm->isVisible());
    }
  }
};

QTEST_MAIN(WindowFrameTest)
#include "window_frame_test.moc"
