// The whole tool along the road of one typical use, through the real windows: open a
// 500 x 400 JPEG file, accept a 5 x 5 grid, see the preview, write the fragments with
// "Разделить" and close the result window with "Отменить".
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/fragment_export.h"
#include "core/texts.h"
#include "support/expected_bmp.h"
#include "support/temp_folder.h"
#include "support/window_pair.h"
#include "support/window_test_run.h"
#include "ui/application_object.h"
#include "ui/window_frame.h"

using namespace mosaic;

namespace {

// A picture with smooth colour and sharp edges, so that tiles differ from each other.
QImage TestPicture() {
  QImage image(500, 400, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int checker = ((x / 50) + (y / 40)) % 2 == 0 ? 60 : 0;
      image.setPixel(x, y, qRgb((x * 255) / 499, (y * 255) / 399, (128 + checker + x / 4) % 256));
    }
  }
  return image;
}

QRgb PixelOf(const PixelBuffer& pixels, int x, int y) {
  const uint8_t* pixel = pixels.Row(y) + 3 * static_cast<std::size_t>(x);
  return qRgb(pixel[2], pixel[1], pixel[0]);
}

// The fragments' folder beside this test program.
QString MozFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Moz/"); }

}  // namespace

class EndToEndTest : public QObject {
  Q_OBJECT

 private:
  WindowTestRun run_;

 private slots:
  void initTestCase() { InitResources(); }

  void init() {
    QDir(MozFolder()).removeRecursively();
    run_.Start();
  }

  void cleanup() {
    run_.Finish();
    QDir(MozFolder()).removeRecursively();
  }

  void typicalUse() {
    const QString path = QString::fromStdString(run_.Pictures().Path()) + QStringLiteral("/picture.jpg");
    QVERIFY(TestPicture().save(path, "JPEG", 90));

    // "Открыть": the main window shows the picture and its size; the grid stays 5 x 5.
    WindowPair::Open(path);
    QCOMPARE(Form1->Label1()->text(), QStringLiteral("ширина: 500 pixel"));
    QCOMPARE(Form1->Label2()->text(), QStringLiteral("высота: 400 pixel"));
    QCOMPARE(Form1->Edit1()->text(), QStringLiteral("5"));
    QCOMPARE(Form1->Edit2()->text(), QStringLiteral("5"));
    const std::shared_ptr<const PixelBuffer> picture = Form1->Picture().Graphic()->Image();
    QCOMPARE(picture->width, 500);
    QCOMPARE(picture->height, 400);

    // "принять": the 640 x 480 result window, centred, with the 504 x 404 preview.
    WindowPair::Click(Form1->OkButton());
    QVERIFY(setkaForm->isVisible());
    QCOMPARE(OuterSize(*setkaForm), QSize(640, 480));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(setkaForm->pos(), screen.topLeft() + QPoint((screen.width() - 640) / 2, (screen.height() - 480) / 2));
    QCOMPARE(setkaForm->StatusText(), std::string(kPreparedStatus));
    const std::shared_ptr<const PixelBuffer> preview = setkaForm->Image1()->Picture().Graphic()->Image();
    QCOMPARE(preview->width, 504);
    QCOMPARE(preview->height, 404);
    for (int y = 0; y < 404; ++y) {
      for (int x = 0; x < 504; ++x) {
        const bool gap = x % 101 == 100 || y % 81 == 80;
        const QRgb pixel = PixelOf(*preview, x, y);
        if (gap ? (pixel != qRgb(0, 0, 0) && pixel != qRgb(255, 255, 255))
                : pixel != PixelOf(*picture, x - x / 101, y - y / 81)) {
          QFAIL(qPrintable(QStringLiteral("preview pixel %1,%2").arg(x).arg(y)));
        }
      }
    }
    QCOMPARE(PixelOf(*preview, 100, 0), qRgb(0, 0, 0));  // a dot of the first separator
    QCOMPARE(PixelOf(*preview, 0, 80), qRgb(0, 0, 0));

    // "Разделить": 1.bmp to 25.bmp beside the executable, row by row from the top left.
    QCOMPARE(QString::fromStdString(OutputFolder(Application())), MozFolder());
    WindowPair::Click(setkaForm->Button2());
    QCOMPARE(run_.Windows().Errors(), std::vector<std::string>{});
    QCOMPARE(setkaForm->StatusText(), std::string(kSavedStatus) + MozFolder().toStdString());
    QStringList expected_names;
    for (int n = 1; n <= 25; ++n) {
      expected_names << QStringLiteral("%1.bmp").arg(n);
      const int left = (n - 1) % 5 * 100;
      const int top = (n - 1) / 5 * 80;
      const std::string file = (MozFolder() + QStringLiteral("%1.bmp").arg(n)).toStdString();
      QVERIFY2(FileBytes(file) == ExpectedBmp(*picture, left, top, 100, 80), file.c_str());
    }
    QDir folder(MozFolder());
    QStringList names = folder.entryList(QDir::Files);
    std::sort(names.begin(), names.end());
    std::sort(expected_names.begin(), expected_names.end());
    QCOMPARE(names, expected_names);

    // A coarser grid split into the same folder replaces 1.bmp to 4.bmp only.
    WindowPair::Accept(QStringLiteral("2"), QStringLiteral("2"));
    QCOMPARE(setkaForm->Fragments().Fragments.size(), std::size_t{4});
    WindowPair::Click(setkaForm->Button2());
    for (int n = 1; n <= 4; ++n) {
      const std::string file = (MozFolder() + QStringLiteral("%1.bmp").arg(n)).toStdString();
      QVERIFY(FileBytes(file) == ExpectedBmp(*picture, (n - 1) % 2 * 250, (n - 1) / 2 * 200, 250, 200));
    }
    QVERIFY(FileBytes((MozFolder() + QStringLiteral("25.bmp")).toStdString()) ==
            ExpectedBmp(*picture, 400, 320, 100, 80));

    // "Отменить": the window goes, the fragments are released, the main window stays.
    WindowPair::Click(setkaForm->Button1());
    QVERIFY(!setkaForm->isVisible());
    QVERIFY(setkaForm->Fragments().Fragments.empty());
    QVERIFY(Form1->isVisible());
    QCOMPARE(run_.Windows().Errors(), std::vector<std::string>{});
  }
};

QTEST_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
