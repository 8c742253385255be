// The windows on a real X display at the scale ctest gives (QT_SCALE_FACTOR=2 on a
// 1280 x 1024 screen and on a 1024 x 768 one, and 1 on the small screen): the open
// dialog lies wholly on the screen, as the X server shows it (its four corners are the
// dialog's, not the black of the empty screen), with its preview; the result window
// with a picture larger than its view keeps both scroll bars, on the screen; the grid
// fields show four digits. The screenshots are kept in the test's folder.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "support/line_edit_view.h"
#include "support/real_input.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"
#include "support/window_pair.h"
#include "ui/error_box.h"
#include "ui/setka_unit.h"
#include "ui/unit1.h"
#include "ui/window_frame.h"

using namespace mosaic;

namespace {

constexpr int kTimeoutMs = 30000;

// The screen in device pixels, as the X server has it.
QRect ServerScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return QRect(QPoint(0, 0), screen->geometry().size() * screen->devicePixelRatio());
}

// Empty when the four inner corners of `rect` (device pixels) on the screen show
// something other than the black of the empty screen.
QString CornersProblem(const QRect& rect) {
  const QImage screen = ScreenPixels(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->geometry().size()));
  const qreal ratio = static_cast<qreal>(screen.width()) / ServerScreen().width();
  for (const QPoint corner : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
    const QPoint inside = (corner + (rect.center() - corner) / 64) * ratio;
    if (!screen.rect().contains(inside)) return QStringLiteral("corner %1,%2 is off the screen").arg(corner.x()).arg(corner.y());
    if (screen.pixel(inside) == qRgb(0, 0, 0)) {
      return QStringLiteral("the screen is empty at %1,%2").arg(inside.x()).arg(inside.y());
    }
  }
  return {};
}

// Keeps what the screen shows, for a look: NAME-WIDTHxHEIGHT-SCALE.png beside the test.
void KeepScreenshot(const QString& name) {
  const QImage screen = ScreenPixels(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->geometry().size()));
  const QRect size = ServerScreen();
  const QString file = QStringLiteral("%1-%2x%3-%4.png")
                           .arg(name).arg(size.width()).arg(size.height())
                           .arg(QGuiApplication::primaryScreen()->devicePixelRatio());
  screen.save(QDir(QCoreApplication::applicationDirPath()).filePath(file));
}

QString Describe(const QRect& rect) {
  return QStringLiteral("%1,%2 %3 x %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

}  // namespace

class RealScaleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();

  void openDialogFitsTheScreen();
  void resultWindowKeepsItsScrollBars();
  void gridFieldsShowFourDigits();

 private:
  std::string picture_;
  std::vector<std::string> errors_;
  std::unique_ptr<TempFolder> folder_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TsetkaForm> result_;
};

void RealScaleTest::initTestCase() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  qInfo("screen %s, scale %g", qPrintable(Describe(ServerScreen())), QGuiApplication::primaryScreen()->devicePixelRatio());
  folder_ = std::make_unique<TempFolder>();
  picture_ = folder_->Path() + "/large.bmp";
  PatternBitmap(600, 500)->SaveToFile(picture_);
  SetErrorBoxSink([this](const std::string& text) { errors_.push_back(text); });
  QVERIFY(MakeWindows(form_, result_));
}

void RealScaleTest::cleanupTestCase() {
  QCOMPARE(errors_, std::vector<std::string>{});
  DropWindows(form_, result_);
}

void RealScaleTest::openDialogFitsTheScreen() {
  form_->OpenPictureFile(picture_);
  form_->OpenPictureDialog1().SetFileName(QString::fromStdString(picture_));
  QRect dialog_rect;
  QRect preview_rect;
  QString corners;
  bool preview_shown = false;
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, timer, [&, timer] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->windowHandle() == nullptr || !dialog->windowHandle()->isExposed()) return;
    timer->stop();
    timer->deleteLater();
    auto* preview = dialog->findChild<QLabel*>(QStringLiteral("Preview"));
    // Drawn: the screen shows the dialog's colour inside its corners (said below if not).
    const bool drawn = QTest::qWaitFor([&] { return CornersProblem(ServerGeometry(*dialog)).isEmpty(); }, kTimeoutMs);
    dialog_rect = ServerGeometry(*dialog);
    corners = drawn ? QString() : CornersProblem(dialog_rect);
    if (preview != nullptr) {
      const qreal ratio = dialog->devicePixelRatio();
      const QRect logical(preview->mapToGlobal(QPoint(0, 0)), preview->size());
      preview_rect = QRect((logical.topLeft() * ratio), logical.size() * ratio);
      preview_shown = !preview->pixmap().isNull();
    }
    KeepScreenshot(QStringLiteral("open-dialog"));
    dialog->reject();
  });
  timer->start(50);
  QTimer::singleShot(0, form_.get(), [this] { form_->openButtonClick(); });
  QTRY_VERIFY_WITH_TIMEOUT(!dialog_rect.isNull() && QApplication::activeModalWidget() == nullptr, kTimeoutMs);
  const QRect screen = ServerScreen();
  QVERIFY2(screen.contains(dialog_rect),
           qPrintable(QStringLiteral("dialog at %1 on a screen of %2").arg(Describe(dialog_rect), Describe(screen))));
  QVERIFY2(corners.isEmpty(), qPrintable(corners));
  QVERIFY2(dialog_rect.contains(preview_rect),
           qPrintable(QStringLiteral("preview at %1, dialog at %2").arg(Describe(preview_rect), Describe(dialog_rect))));
  QVERIFY(preview_shown);
}

void RealScaleTest::resultWindowKeepsItsScrollBars() {
  // The designed outer size, frame included, in the screen's own (scaled) pixels.
  const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
  if (room.width() < 640 || room.height() < 480) {
    QSKIP("the designed 640 x 480 window is larger than this screen at this scale");
  }
  form_->OpenPictureFile(picture_);
  form_->Edit1()->setText(QStringLiteral("5"));
  form_->Edit2()->setText(QStringLiteral("5"));
  form_->OkButtonClick();
  QVERIFY(QTest::qWaitForWindowExposed(result_.get(), kTimeoutMs));
  QTRY_VERIFY_WITH_TIMEOUT(CornersProblem(ServerGeometry(*result_)).isEmpty(), kTimeoutMs);
  KeepScreenshot(QStringLiteral("result-window"));
  const QRect window = ServerGeometry(*result_);
  QVERIFY2(ServerScreen().contains(window), qPrintable(Describe(window)));
  // The preview (604 x 504) is larger than the view in both directions.
  QVERIFY(result_->ScrollBox1()->horizontalScrollBar()->isVisible());
  QVERIFY(result_->ScrollBox1()->verticalScrollBar()->isVisible());
  // Both bars lie inside the window on the screen.
  for (QScrollBar* bar : {result_->ScrollBox1()->horizontalScrollBar(), result_->ScrollBox1()->verticalScrollBar()}) {
    const qreal ratio = result_->devicePixelRatio();
    const QRect logical(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    const QRect device(logical.topLeft() * ratio, logical.size() * ratio);
    QVERIFY2(window.contains(device), qPrintable(Describe(device)));
  }
  result_->close();
}

void RealScaleTest::gridFieldsShowFourDigits() {
  for (QLineEdit* field : {form_->Edit1(), form_->Edit2()}) {
    field->setText(QStringLiteral("1200"));
    QVERIFY2(ShowsWholeText(*field), qPrintable(field->objectName()));
    field->setText(QStringLiteral("5"));
  }
}

QTEST_MAIN(RealScaleTest)
#include "real_scale_test.moc"
