// The windows at twice the size (QT_SCALE_FACTOR=2, as ctest runs this program, on a
// 2560 x 1600 screen without window frames): everything is drawn at twice the size,
// the windows are centred by their doubled outer size, every text fits its control,
// and pictures are drawn with sharp pixels: each picture pixel becomes a 2 x 2 block of
// its own colour, so the dotted separators of the preview stay one picture pixel wide.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QtTest>

#include "support/test_pictures.h"
#include "support/window_pair.h"
#include "support/window_test_run.h"
#include "ui/image_control.h"
#include "ui/window_frame.h"

using namespace mosaic;

namespace {

constexpr int kScale = 2;

// Empty when `shot` (device pixels) shows `picture` (picture pixels) at `origin` (in
// picture pixels) with every pixel a kScale x kScale block of its colour; else the
// first difference. Transparent picture pixels must show `ground`.
QString BlockDifference(const QImage& shot, const QImage& picture, QPoint origin, QRgb ground) {
  if ((origin.x() + picture.width()) * kScale > shot.width() ||
      (origin.y() + picture.height()) * kScale > shot.height()) {
    return QStringLiteral("the picture lies outside the %1 x %2 shot").arg(shot.width()).arg(shot.height());
  }
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      const QRgb want = qAlpha(pixel) == 255 ? pixel : ground;
      for (int dy = 0; dy < kScale; ++dy) {
        for (int dx = 0; dx < kScale; ++dx) {
          const QRgb got = shot.pixel((origin.x() + x) * kScale + dx, (origin.y() + y) * kScale + dy);
          if (got != want) {
            return QStringLiteral("picture pixel %1,%2 (device +%3,+%4): %5 instead of %6")
                .arg(x).arg(y).arg(dx).arg(dy).arg(got, 8, 16).arg(want, 8, 16);
          }
        }
      }
    }
  }
  return {};
}

// The window as drawn, in device pixels; null unless it is drawn at kScale.
QImage DeviceShot(QWidget& widget) {
  const QPixmap pixmap = widget.grab();
  if (pixmap.devicePixelRatio() != kScale || pixmap.size() != widget.size() * kScale) return {};
  return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Empty when every text of `window` fits its control: labels, which size themselves,
// inside their parents; button captions inside their buttons; group box titles inside
// their boxes. Else the first that does not.
QString TextThatDoesNotFit(const QWidget& window) {
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&window) || label->text().isEmpty()) continue;
    const int needed = label->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), 0, label->text()).width();
    if (needed > label->width() || label->geometry().right() >= label->parentWidget()->width()) {
      return QStringLiteral("label \"%1\": %2 wide at %3 in %4").arg(label->text()).arg(needed)
          .arg(label->x()).arg(label->parentWidget()->width());
    }
  }
  for (const QPushButton* button : window.findChildren<QPushButton*>()) {
    const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 8;
    if (needed > button->width() || button->fontMetrics().height() + 4 > button->height()) {
      return QStringLiteral("button \"%1\": text %2 wide in %3").arg(button->text()).arg(needed).arg(button->width());
    }
  }
  for (const QGroupBox* group : window.findChildren<QGroupBox*>()) {
    const int needed = group->fontMetrics().horizontalAdvance(group->title()) + 16;
    if (needed > group->width()) {
      return QStringLiteral("group \"%1\": title %2 wide in %3").arg(group->title()).arg(needed).arg(group->width());
    }
  }
  return {};
}

QPoint CentreOnScreen(QSize outer) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  return screen.topLeft() + QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2);
}

}  // namespace

class HighDpiTest : public QObject {
  Q_OBJECT

 private:
  void OpenPattern(int width, int height) {
    const std::string path = run_.Pictures().Path() + "/picture.bmp";
    PatternBitmap(width, height)->SaveToFile(path);
    WindowPair::Open(QString::fromStdString(path));
    QCOMPARE(Form1->State().PictureLoaded, 1);
  }

  WindowTestRun run_;

 private slots:
  void initTestCase() {
    InitResources();
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), qreal(kScale));
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 2560 / kScale, 1600 / kScale));
  }
  void init() { run_.Start(); }
  void cleanup() { run_.Finish(); }

  // The main window keeps its design in logical pixels, is centred by it and shows the
  // opened picture with sharp pixels.
  void mainWindow() {
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QCOMPARE(OuterSize(*Form1), QSize(615, 375));
    QCOMPARE(Form1->pos(), CentreOnScreen(QSize(615, 375)));
    QCOMPARE(Form1->ScrollBox1()->geometry(), QRect(0, 0, 470, 322));
    OpenPattern(100, 50);
    QCOMPARE(Form1->Image1()->geometry(), QRect(183, 134, 100, 50));
    const QString unfit = TextThatDoesNotFit(*Form1);
    QVERIFY2(unfit.isEmpty(), qPrintable(unfit));
    const QImage shot = DeviceShot(*Form1->Image1());
    QVERIFY(!shot.isNull());
    const QImage picture = ImageOfPixels(Form1->Picture().Graphic()->Image());
    const QString difference = BlockDifference(shot, picture, QPoint(0, 0), 0);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
  }

  // The message window: its size, its centring, the face with sharp pixels, the
  // message inside the window.
  void messageWindow() {
    WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));
    QVERIFY(QTest::qWaitForWindowExposed(setkaForm));
    QCOMPARE(OuterSize(*setkaForm), QSize(230, 210));
    QCOMPARE(setkaForm->pos(), CentreOnScreen(QSize(230, 210)));
    const QString unfit = TextThatDoesNotFit(*setkaForm);
    QVERIFY2(unfit.isEmpty(), qPrintable(unfit));
    const QImage shot = DeviceShot(*setkaForm);
    QVERIFY(!shot.isNull());
    const QImage face = setkaForm->ImageList1().Image(0).toImage().convertToFormat(QImage::Format_ARGB32);
    const QString difference =
        BlockDifference(shot, face, QPoint(5, 5), setkaForm->palette().color(QPalette::Window).rgb());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
  }

  // The mosaic window: the whole preview pixel for pixel as 2 x 2 blocks, and along a
  // dotted separator exactly two device columns that differ from the tiles beside them.
  void mosaicWindow() {
    OpenPattern(100, 50);
    WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));
    QVERIFY(QTest::qWaitForWindowExposed(setkaForm));
    QCOMPARE(OuterSize(*setkaForm), QSize(640, 480));
    QCOMPARE(setkaForm->pos(), CentreOnScreen(QSize(640, 480)));
    QCOMPARE(setkaForm->Button3()->y(), setkaForm->Panel1()->height() - 35);
    const QString unfit = TextThatDoesNotFit(*setkaForm);
    QVERIFY2(unfit.isEmpty(), qPrintable(unfit));

    const QImage preview = ImageOfPixels(setkaForm->Image1()->Picture().Graphic()->Image());
    QCOMPARE(preview.size(), QSize(104, 54));
    const QImage shot = DeviceShot(*setkaForm->Image1());
    QVERIFY(!shot.isNull());
    const QString difference = BlockDifference(shot, preview, QPoint(0, 0), 0);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // The first separator stands at picture column 20 (tiles of 20 x 10).
    const int separator = 20;
    QVERIFY(preview.pixel(separator, 0) != preview.pixel(separator - 1, 0));
    for (int y = 0; y < 10 * kScale; ++y) {
      const QRgb dotted = shot.pixel(separator * kScale, y);
      QCOMPARE(shot.pixel(separator * kScale + 1, y), dotted);
      QCOMPARE(dotted, preview.pixel(separator, y / kScale));
      QCOMPARE(shot.pixel(separator * kScale - 1, y), preview.pixel(separator - 1, y / kScale));
      QCOMPARE(shot.pixel(separator * kScale + 2, y), preview.pixel(separator + 1, y / kScale));
    }
  }
};

QTEST_MAIN(HighDpiTest)
#include "high_dpi_test.moc"
