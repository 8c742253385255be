// Where the windows come up on a real X display (no window manager), read back from
// the X server by another client: the main window centred on the screen by its
// design's outer size; the result window, after real clicks on "принять", centred by
// the outer size of its mode (the message or the mosaic), and centred again when an
// acceptance rebuilds it after the user moved it.
#include <QApplication>
#include <QScreen>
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
#include "ui/window_frame.h"

using namespace mosaic;

namespace {

constexpr int kTimeoutMs = 30000;

// The platform's centring: the outer window at (screen - outer) div 2 on each side; the
// X window (the client area, with no window manager to frame it) at that point.
QRect CentredOnScreen(const QSize& outer, const QSize& client) {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  return {QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2), client};
}

}  // namespace

class RealPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();

  void mainWindowIsCentred();
  void resultWindowIsCentredInEachMode();

 private:
  QTemporaryDir folder_;
  std::vector<std::string> errors_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TsetkaForm> result_;
};

void RealPlacementTest::initTestCase() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
  QVERIFY(folder_.isValid());
  SetErrorBoxSink([this](const std::string& text) { errors_.push_back(text); });
  QVERIFY(MakeWindows(form_, result_));
}

void RealPlacementTest::cleanupTestCase() {
  QCOMPARE(errors_, std::vector<std::string>{});
  DropWindows(form_, result_);
}

void RealPlacementTest::mainWindowIsCentred() {
  QCOMPARE(OuterSize(*form_), QSize(615, 375));
  QTRY_COMPARE_WITH_TIMEOUT(ServerGeometry(*form_), CentredOnScreen({615, 375}, form_->size()), kTimeoutMs);
}

void RealPlacementTest::resultWindowIsCentredInEachMode() {
  // No picture: the message.
  QVERIFY(ClickCentre(*form_->OkButton()));
  QTRY_VERIFY_WITH_TIMEOUT(result_->isVisible(), kTimeoutMs);
  QCOMPARE(OuterSize(*result_), QSize(230, 210));
  QTRY_COMPARE_WITH_TIMEOUT(ServerGeometry(*result_), CentredOnScreen({230, 210}, result_->size()), kTimeoutMs);

  // A 500 x 400 picture in a 5 x 5 grid: the mosaic, rebuilt in place of the message.
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(500, 400);
  const QString picture = folder_.filePath("picture.bmp");
  bitmap.SaveToFile(picture.toStdString());
  form_->OpenPictureFile(picture.toStdString());
  QVERIFY(ClickCentre(*form_->OkButton()));
  QTRY_COMPARE_WITH_TIMEOUT(OuterSize(*result_), QSize(640, 480), kTimeoutMs);
  QTRY_COMPARE_WITH_TIMEOUT(ServerGeometry(*result_), CentredOnScreen({640, 480}, result_->size()), kTimeoutMs);

  // Moved away by the user (off the main window's button: it stays on top), then
  // rebuilt by the next acceptance: centred again.
  QVERIFY(Xdotool({"windowmove", QString::number(result_->winId()), "0", "0"}));
  QTRY_COMPARE_WITH_TIMEOUT(ServerGeometry(*result_).topLeft(), QPoint(0, 0), kTimeoutMs);
  QVERIFY(ClickCentre(*form_->OkButton()));
  QTRY_COMPARE_WITH_TIMEOUT(ServerGeometry(*result_), CentredOnScreen({640, 480}, result_->size()), kTimeoutMs);
  QVERIFY(result_->isVisible());
}

QTEST_MAIN(RealPlacementTest)
#include "real_placement_test.moc"
