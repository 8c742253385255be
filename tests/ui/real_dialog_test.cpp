// The open dialog on a real X display, driven with real input: a click on "Открыть",
// a path typed into the dialog and Return open the picture, which the main window
// then shows pixel for pixel; the next opening starts at that file with its preview
// shown at once, and Escape cancels it without a change.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "support/real_input.h"
#include "support/window_pair.h"
#include "ui/error_box.h"
#include "ui/image_control.h"
#include "ui/setka_unit.h"
#include "ui/unit1.h"

using namespace mosaic;

namespace {

constexpr int kTimeoutMs = 30000;

// The test picture: four quarters of plain colours, so that a smoothed thumbnail
// keeps them in the middle of each quarter.
QRgb QuarterRgb(int x, int y, int width, int height) {
  static const QRgb colours[4] = {qRgb(220, 20, 20), qRgb(20, 200, 40), qRgb(30, 40, 230), qRgb(240, 220, 10)};
  return colours[(x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2)];
}

// Runs `action` once the application shows a modal file dialog (inside the dialog's own
// event loop). A dialog still open long after is cancelled, so that a test whose input
// went astray fails instead of waiting for ever.
void WhenDialogShown(QObject& owner, std::function<void(QFileDialog&)> action) {
  auto* timer = new QTimer(&owner);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // Exposed: on the screen for the server too, so it can take the keyboard.
    if (dialog == nullptr || dialog->windowHandle() == nullptr || !dialog->windowHandle()->isExposed()) return;
    timer->stop();
    timer->deleteLater();
    action(*dialog);
    QTimer::singleShot(kTimeoutMs, dialog, [dialog] {
      qWarning("the dialog is still open: cancelled");
      dialog->reject();
    });
  });
  timer->start(50);
}

}  // namespace

class RealDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();

  void typedPathOpensThePicture();
  void reopeningShowsThePreviewAndEscapeCancels();

 private:
  QString picture_;
  QTemporaryDir folder_;
  std::vector<std::string> errors_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TsetkaForm> result_;
};

void RealDialogTest::initTestCase() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  QVERIFY(folder_.isValid());
  constexpr int kWidth = 64;
  constexpr int kHeight = 48;
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = bitmap.MutablePixels().Row(y);
    for (int x = 0; x < kWidth; ++x) {
      const QRgb rgb = QuarterRgb(x, y, kWidth, kHeight);
      row[x * 3] = static_cast<uint8_t>(qBlue(rgb));
      row[x * 3 + 1] = static_cast<uint8_t>(qGreen(rgb));
      row[x * 3 + 2] = static_cast<uint8_t>(qRed(rgb));
    }
  }
  picture_ = folder_.filePath("quarters.bmp");
  bitmap.SaveToFile(picture_.toStdString());

  SetErrorBoxSink([this](const std::string& text) { errors_.push_back(text); });
  QVERIFY(MakeWindows(form_, result_));
  QVERIFY(FocusWindow(*form_));
}

void RealDialogTest::cleanupTestCase() {
  QCOMPARE(errors_, std::vector<std::string>{});
  DropWindows(form_, result_);
}

void RealDialogTest::typedPathOpensThePicture() {
  bool typed = false;
  WhenDialogShown(*this, [&](QFileDialog& dialog) {
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    typed = name != nullptr && FocusWindow(dialog) && Xdotool({"type", "--delay", "10", picture_}) &&
            QTest::qWaitFor([&] { return name->text() == picture_; }, kTimeoutMs) && StrokeKeys({"Return"});
  });
  QVERIFY(ClickCentre(*form_->openButton()));
  QTRY_COMPARE_WITH_TIMEOUT(form_->State().PictureLoaded, 1, kTimeoutMs);
  QVERIFY(typed);
  QCOMPARE(QString::fromStdString(form_->State().PictureFileName), picture_);
  QCOMPARE(form_->StatusText(), picture_);
  QCOMPARE(form_->Label1()->text(), QString::fromUtf8("ширина: 64 pixel"));
  QCOMPARE(form_->Label2()->text(), QString::fromUtf8("высота: 48 pixel"));
  QCOMPARE(QApplication::activeModalWidget(), nullptr);

  // What the X server shows of the picture: every pixel as in the file.
  const QRect shown(form_->Image1()->mapToGlobal(QPoint(0, 0)), QSize(64, 48));
  QImage screen;
  const auto matches = [&] {
    screen = ScreenPixels(shown);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        if (screen.pixel(x, y) != QuarterRgb(x, y, 64, 48)) return false;
      }
    }
    return true;
  };
  QVERIFY2(QTest::qWaitFor(matches, kTimeoutMs), "the screen does not show the picture as it is");
}

void RealDialogTest::reopeningShowsThePreviewAndEscapeCancels() {
  QVERIFY(form_->State().PictureLoaded == 1);
  QString selected;
  bool preview_shown = false;
  WhenDialogShown(*this, [&](QFileDialog& dialog) {
    const QStringList files = dialog.selectedFiles();
    selected = files.isEmpty() ? QString() : files.front();
    auto* preview = dialog.findChild<QLabel*>(QStringLiteral("Preview"));
    if (preview != nullptr) {
      // The thumbnail (160 x 120) in the middle of the preview, read from the screen:
      // the middle of each quarter has the quarter's colour.
      const QPoint centre = preview->mapToGlobal(preview->rect().center());
      const QRect area(centre - QPoint(80, 60), QSize(160, 120));
      preview_shown = QTest::qWaitFor(
          [&] {
            const QImage screen = ScreenPixels(area);
            return screen.pixel(40, 30) == QuarterRgb(0, 0, 2, 2) && screen.pixel(120, 30) == QuarterRgb(1, 0, 2, 2) &&
                   screen.pixel(40, 90) == QuarterRgb(0, 1, 2, 2) && screen.pixel(120, 90) == QuarterRgb(1, 1, 2, 2);
          },
          kTimeoutMs);
    }
    // Still shown once the dialog has settled with the keyboard.
    const bool focused = FocusWindow(dialog);
    preview_shown = preview_shown && !preview->pixmap().isNull();
    if (focused) StrokeKeys({"Escape"});
  });
  QVERIFY(ClickCentre(*form_->openButton()));
  QTRY_VERIFY_WITH_TIMEOUT(!selected.isEmpty() && QApplication::activeModalWidget() == nullptr, kTimeoutMs);
  QCOMPARE(selected, picture_);
  QVERIFY2(preview_shown, "the preview does not show the file the dialog opened with");
  // Cancelled: nothing changed.
  QCOMPARE(form_->State().PictureLoaded, 1);
  QCOMPARE(QString::fromStdString(form_->OpenPictureDialog1().FileName()), picture_);
  QCOMPARE(form_->Label1()->text(), QString::fromUtf8("ширина: 64 pixel"));
}

QTEST_MAIN(RealDialogTest)
#include "real_dialog_test.moc"
