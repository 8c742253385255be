// The result window setkaForm driven through the real main window: its design, the
// face pictures, the message and mosaic modes, re-acceptance while it is on the screen
// or still cutting, resizing, closing, and errors inside its show handler.
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

#include "core/texts.h"
#include "platform/base/rounding.h"
#include "platform/graphics/bitmap.h"
#include "support/test_pictures.h"
#include "support/window_pair.h"
#include "support/window_test_run.h"
#include "ui/window_frame.h"

using namespace mosaic;

// A check made by a helper: the test ends when it failed.
#define VERIFY_STEP(step)                       \
  do {                                          \
    step;                                       \
    if (QTest::currentTestFailed()) return;     \
  } while (false)

namespace {

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QPoint ScreenCentre(QSize outer) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  return screen.topLeft() + QPoint(std::max(0, (screen.width() - outer.width()) / 2),
                                   std::max(0, (screen.height() - outer.height()) / 2));
}

QColor PixelColor(const PixelBuffer& pixels, int x, int y) {
  const uint8_t* pixel = pixels.Row(y) + 3 * static_cast<std::size_t>(x);
  return QColor(pixel[2], pixel[1], pixel[0]);
}

// Empty when `shot` shows face `index` at 5, 5: its opaque pixels as drawn, its masked
// ones in the window colour.
QString FaceDifference(const QImage& shot, int index) {
  const QImage face = setkaForm->ImageList1().Image(index).toImage().convertToFormat(QImage::Format_ARGB32);
  const QRgb ground = setkaForm->palette().color(QPalette::Window).rgb();
  for (int y = 0; y < face.height(); ++y) {
    for (int x = 0; x < face.width(); ++x) {
      const QRgb want = qAlpha(face.pixel(x, y)) == 255 ? face.pixel(x, y) : ground;
      if (shot.pixel(5 + x, 5 + y) != want) {
        return QStringLiteral("face %1 pixel %2,%3: %4 instead of %5")
            .arg(index).arg(x).arg(y).arg(shot.pixel(5 + x, 5 + y), 0, 16).arg(want, 0, 16);
      }
    }
  }
  return {};
}

// Widgets of `widgets` in the order Tab visits them, starting at the first.
QList<QWidget*> TabOrder(const QList<QWidget*>& widgets) {
  QList<QWidget*> order{widgets.front()};
  for (QWidget* next = widgets.front()->nextInFocusChain(); next != widgets.front();
       next = next->nextInFocusChain()) {
    if (widgets.contains(next)) order.push_back(next);
  }
  return order;
}

// A picture different from PatternBitmap at every pixel.
std::unique_ptr<TBitmap> InvertedPattern(int32_t width, int32_t height) {
  auto bitmap = PatternBitmap(width, height);
  PixelBuffer& pixels = bitmap->MutablePixels();
  for (std::size_t i = 0; i < pixels.ByteCount(); ++i) pixels.data[i] = static_cast<uint8_t>(255 - pixels.data[i]);
  return bitmap;
}

// Runs `action` once, from the event handling inside the first pause of a cutting.
class DuringCutting {
 public:
  explicit DuringCutting(std::function<void()> action) {
    QObject::connect(&timer_, &QTimer::timeout, [this, action = std::move(action)] {
      if (ran_ || !setkaForm->Cutting()) return;
      ran_ = true;
      action();
    });
    timer_.start(1);
  }
  bool Ran() const { return ran_; }

 private:
  QTimer timer_;
  bool ran_ = false;
};

}  // namespace

class ResultWindowTest : public QObject {
  Q_OBJECT

 private:
  // Writes `bitmap` as a BMP file in the test's folder and opens it in the main window.
  void OpenBitmap(const TBitmap& bitmap, const QString& name = QStringLiteral("picture.bmp")) {
    const QString path = QString::fromStdString(run_.Pictures().Path()) + QLatin1Char('/') + name;
    bitmap.SaveToFile(path.toStdString());
    WindowPair::Open(path);
    QCOMPARE(Form1->State().PictureLoaded, 1);
  }
  void OpenPattern(int32_t width, int32_t height) { OpenBitmap(*PatternBitmap(width, height)); }

  void VerifyCentred(QSize outer) {
    QVERIFY(setkaForm->isVisible());
    // A window of its own beside the main window, which stays usable.
    QCOMPARE(setkaForm->windowHandle()->transientParent(), Form1->windowHandle());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(Form1->isEnabled());
    QCOMPARE(OuterSize(*setkaForm), outer);
    QCOMPARE(setkaForm->pos(), ScreenCentre(outer));
  }

  void VerifyMosaicMode(int tiles, int tile_width, int tile_height) {
    VERIFY_STEP(VerifyCentred(QSize(640, 480)));
    QVERIFY(!setkaForm->Label1()->isVisible());
    QVERIFY(setkaForm->Panel1()->isVisible());
    QVERIFY(setkaForm->ScrollBox1()->isVisible());
    QCOMPARE(setkaForm->StatusText(), std::string(kPreparedStatus));
    QCOMPARE(setkaForm->Panel1()->height(), 446 - 19);
    QCOMPARE(setkaForm->Button3()->y(), setkaForm->Panel1()->height() - 35);
    const FragmentList& list = setkaForm->Fragments();
    QCOMPARE(static_cast<int>(list.Fragments.size()), tiles);
    QCOMPARE(list.CutCount, tiles);
    QCOMPARE(list.TileWidth, tile_width);
    QCOMPARE(list.TileHeight, tile_height);
  }

  WindowTestRun run_;

 private slots:
  void initTestCase() { InitResources(); }

  void init() { run_.Start(); }

  // The temporary preview files are always deleted.
  void cleanup() { run_.Finish(); }

  void designIsKept() {
    TsetkaForm& form = *setkaForm;
    QCOMPARE(form.windowTitle(), QStringLiteral("   Внимание!!!"));
    QVERIFY(form.isWindow());
    QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!form.windowFlags().testFlag(Qt::Tool));
    QCOMPARE(form.windowModality(), Qt::NonModal);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.font().families().front(), QStringLiteral("MS Sans Serif"));

    QCOMPARE(form.Panel1()->width(), 135);
    QCOMPARE(form.Panel1()->frameShape(), QFrame::Panel);
    QCOMPARE(form.Panel1()->frameShadow(), QFrame::Raised);
    QCOMPARE(form.GroupBox1()->geometry(), QRect(8, 8, 121, 105));
    QCOMPARE(form.GroupBox1()->title(), QStringLiteral("Мозаика"));
    QCOMPARE(form.Button2()->geometry(), QRect(24, 24, 75, 25));
    QCOMPARE(form.Button2()->text(), QStringLiteral("Разделить"));
    QCOMPARE(form.Button1()->geometry(), QRect(24, 56, 75, 25));
    QCOMPARE(form.Button1()->text(), QStringLiteral("Отменить"));
    QCOMPARE(form.Button3()->size(), QSize(75, 25));
    QCOMPARE(form.Button3()->x(), 32);
    QCOMPARE(form.Button3()->text(), QStringLiteral("Выход"));
    QCOMPARE(form.Label1()->pos(), QPoint(8, 64));
    QCOMPARE(form.Image1()->size(), QSize(520, 423));
    QVERIFY(!form.Image1()->AutoSize());
    QCOMPARE(form.StatusBar1()->height(), 19);
    QCOMPARE(form.StatusBar1()->findChildren<QLabel*>().size(), 1);

    const QList<QWidget*> order{form.Button2(), form.Button1(), form.Button3(), form.ScrollBox1()};
    QCOMPARE(TabOrder(order), order);
  }

  void faceImagesAreMaskedAndDistinct() {
    const TImageList& list = setkaForm->ImageList1();
    QCOMPARE(list.Count(), 4);
    QList<QImage> faces;
    for (int index = 0; index < list.Count(); ++index) {
      const QImage face = list.Image(index).toImage().convertToFormat(QImage::Format_ARGB32);
      QCOMPARE(face.size(), QSize(32, 32));
      faces.push_back(face);
    }
    for (int index = 0; index < 3; ++index) {
      const QImage& face = faces[index];
      QCOMPARE(qAlpha(face.pixel(0, 0)), 0);   // the mask leaves the corners out
      QCOMPARE(qAlpha(face.pixel(16, 20)), 255);
      int opaque = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) opaque += qAlpha(face.pixel(x, y)) == 255;
      QVERIFY2(opaque > 400 && opaque < 1000, qPrintable(QString::number(opaque)));
      for (int other = 0; other < index; ++other) QVERIFY(face != faces[other]);
    }
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) QCOMPARE(qAlpha(faces[3].pixel(x, y)), 0);  // the empty fourth
  }

  void messageMode_data() {
    QTest::addColumn<int>("width");  // 0: no picture opened
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lines");
    QTest::newRow("no picture") << 0 << "5" << "5" << 0 << Utf8(kNoPictureMessage) << 2;
    QTest::newRow("one column") << 500 << "1" << "5" << 1 << Utf8(kNoGridMessage) << 2;
    QTest::newRow("one row") << 500 << "5" << "1" << 1 << Utf8(kNoGridMessage) << 2;
    QTest::newRow("empty field") << 500 << "" << "5" << 1 << Utf8(kNoGridMessage) << 2;
    QTest::newRow("not divisible") << 501 << "5" << "5" << 2 << Utf8(kNotDivisibleMessage) << 3;
  }

  void messageMode() {
    QFETCH(int, width);
    QFETCH(QString, columns);
    QFETCH(QString, rows);
    QFETCH(int, icon);
    QFETCH(QString, message);
    QFETCH(int, lines);
    if (width > 0) OpenPattern(width, 400);

    WindowPair::Accept(columns, rows);

    VERIFY_STEP(VerifyCentred(QSize(230, 210)));
    QCOMPARE(Form1->State().MessageIcon, icon);
    QCOMPARE(setkaForm->MessageText(), message.toStdString());  // carriage returns kept
    QLabel& label = *setkaForm->Label1();
    QVERIFY(label.isVisible());
    QCOMPARE(label.pos(), QPoint(8, 64));
    QCOMPARE(label.text().split(QLatin1Char('\n')).size(), lines);
    QVERIFY(!label.text().contains(QLatin1Char('\r')));
    QCOMPARE(label.size(), label.sizeHint());  // sized to its text
    QVERIFY(label.height() >= lines * label.fontMetrics().height());
    // Every line of the message is readable inside the small window.
    QVERIFY2(label.geometry().right() < setkaForm->width(), qPrintable(label.text()));
    QVERIFY(!setkaForm->Panel1()->isVisible());
    QVERIFY(!setkaForm->ScrollBox1()->isVisible());
    QCOMPARE(setkaForm->StatusText(), std::string());
    QVERIFY(setkaForm->Fragments().Fragments.empty());
    const QString face = FaceDifference(Shot(*setkaForm), icon);
    QVERIFY2(face.isEmpty(), qPrintable(face));
    QCOMPARE(run_.Windows().Errors(), std::vector<std::string>{});
  }

  void mosaicModeShowsThePreview() {
    VERIFY_STEP(OpenPattern(500, 400));
    WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));

    VERIFY_STEP(VerifyMosaicMode(25, 100, 80));
    TsetkaForm& form = *setkaForm;
    QCOMPARE(form.Panel1()->geometry(), QRect(632 - 135, 0, 135, 446 - 19));
    QCOMPARE(form.ScrollBox1()->geometry(), QRect(0, 0, 632 - 135, 446 - 19));
    QCOMPARE(form.StatusBar1()->geometry(), QRect(0, 446 - 19, 632, 19));
    QCOMPARE(form.Button3()->y(), form.Panel1()->height() - 35);
    // 504 is wider than the scroll box (497): left 0; (427 - 404) / 2 = 11.5 -> 12.
    const TImage& image = *form.Image1();
    QCOMPARE(image.Picture().Width(), 504);
    QCOMPARE(image.Picture().Height(), 404);
    QCOMPARE(image.size(), QSize(520, 423));
    QCOMPARE(image.pos(), QPoint(0, 12));
    QCOMPARE(CompareWithPattern(*form.Fragments().Fragments[6], 100, 80, 100, 80), std::string());
    QCOMPARE(run_.Windows().Errors(), std::vector<std::string>{});
  }

  void largePreviewShowsItsTopLeft() {
    VERIFY_STEP(OpenPattern(1200, 900));
    WindowPair::Accept(QStringLiteral("2"), QStringLiteral("3"));

    VERIFY_STEP(VerifyMosaicMode(6, 600, 300));
    TImage& image = *setkaForm->Image1();
    QCOMPARE(image.size(), QSize(520, 423));
    QCOMPARE(image.pos(), QPoint(0, 0));
    const std::shared_ptr<const PixelBuffer> preview = image.Picture().Graphic()->Image();
    QCOMPARE(preview->width, 1201);
    QCOMPARE(preview->height, 902);
    const QImage shot = Shot(image);
    QCOMPARE(shot.size(), QSize(520, 423));
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        if (QColor(shot.pixel(x, y)) != PixelColor(*preview, x, y))
          QFAIL(qPrintable(QStringLiteral("preview pixel %1,%2 differs").arg(x).arg(y)));
      }
    }
  }

  void messageWindowTurnsIntoMosaicAndCutsAnew() {
    VERIFY_STEP(OpenPattern(500, 400));
    WindowPair::Accept(QStringLiteral("1"), QStringLiteral("5"));
    VERIFY_STEP(VerifyCentred(QSize(230, 210)));
    setkaForm->move(0, 0);

    WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));
    VERIFY_STEP(VerifyMosaicMode(25, 100, 80));
    QCOMPARE(CompareWithPattern(*setkaForm->Fragments().Fragments[0], 0, 0, 100, 80), std::string());

    // With the mosaic on the screen, another picture and another acceptance: the window
    // is rebuilt at once from the new picture and centred again.
    VERIFY_STEP(OpenBitmap(*InvertedPattern(500, 400), QStringLiteral("inverted.bmp")));
    setkaForm->move(3, 7);
    WindowPair::Accept(QStringLiteral("2"), QStringLiteral("2"));
    VERIFY_STEP(VerifyMosaicMode(4, 250, 200));
    QVERIFY(CompareWithPattern(*setkaForm->Fragments().Fragments[0], 0, 0, 250, 200) != std::string());
    const auto inverted = InvertedPattern(500, 400);
    QCOMPARE(PixelAt(*setkaForm->Fragments().Fragments[3], 0, 0), PixelAt(*inverted, 250, 200));
    QCOMPARE(setkaForm->Image1()->Picture().Width(), 501);

    // And back to a message: the mosaic window shrinks to the message layout.
    WindowPair::Accept(QStringLiteral("7"), QStringLiteral("5"));
    VERIFY_STEP(VerifyCentred(QSize(230, 210)));
    QVERIFY(setkaForm->Label1()->isVisible());
    QVERIFY(!setkaForm->Panel1()->isVisible());
    QCOMPARE(setkaForm->MessageText(), std::string(kNotDivisibleMessage));
  }

  void acceptanceWhileCuttingOnlyBringsToFront() {
    run_.UseRealClock();
    VERIFY_STEP(OpenPattern(500, 400));
    bool not_on_screen = false;
    bool still_cutting = false;
    const DuringCutting probe([&] {
      // Inside the pause of the cutting: the window is not on the screen yet, but
      // counts as shown, and a second acceptance changes nothing.
      not_on_screen = !setkaForm->isVisible() && setkaForm->Visible();
      WindowPair::Accept(QStringLiteral("2"), QStringLiteral("2"));
      still_cutting = setkaForm->Cutting();
    });
    WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));
    QVERIFY(probe.Ran());
    QVERIFY(not_on_screen);
    QVERIFY(still_cutting);
    VERIFY_STEP(VerifyMosaicMode(25, 100, 80));
    QCOMPARE(Form1->State().FragmentCount, 25);
  }

  void closeDuringCuttingCancelsTheShowing() {
    run_.UseRealClock();
    VERIFY_STEP(OpenPattern(500, 400));
    const DuringCutting probe([] { setkaForm->close(); });
    WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));
    QVERIFY(probe.Ran());

    // The cutting stopped, the close released the list, and the window stays hidden.
    QVERIFY(!setkaForm->isVisible());
    QVERIFY(!setkaForm->Visible());
    QVERIFY(!setkaForm->Cutting());
    QVERIFY(setkaForm->Fragments().Fragments.empty());
    QVERIFY(setkaForm->Image1()->Picture().Graphic() == nullptr);
    QCOMPARE(run_.Windows().Errors(), std::vector<std::string>{});

    // The next acceptance builds the mosaic as usual.
    WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));
    VERIFY_STEP(VerifyMosaicMode(25, 100, 80));
  }

  void placementRuleAndShow() {
    TsetkaForm& form = *setkaForm;
    QCOMPARE(form.Position(), TPosition::poScreenCenter);  // as designed
    Form1->State().MessageMode = 1;
    form.Show();
    VERIFY_STEP(VerifyCentred(QSize(230, 210)));
    QCOMPARE(form.Position(), TPosition::poDesigned);  // back after the showing

    // Show on the screen only brings it to the front: FormShow does not run again.
    form.SetStatusText("mark");
    form.move(1, 1);
    form.Show();
    QCOMPARE(form.StatusText(), std::string("mark"));
    QCOMPARE(form.pos(), QPoint(1, 1));
    // The same rule again changes nothing.
    form.SetPosition(TPosition::poDesigned);
    QCOMPARE(form.StatusText(), std::string("mark"));
    QCOMPARE(form.pos(), QPoint(1, 1));
    // Another rule re-creates the window on the screen: FormShow again, centred again.
    form.SetPosition(TPosition::poScreenCenter);
    QCOMPARE(form.StatusText(), std::string());
    VERIFY_STEP(VerifyCentred(QSize(230, 210)));
    QCOMPARE(form.Position(), TPosition::poDesigned);

    // A hidden window stays hidden when its rule changes; Show then applies the rule.
    QVERIFY(form.close());
    form.SetPosition(TPosition::poScreenCenter);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.Position(), TPosition::poScreenCenter);
    form.move(2, 2);
    form.Show();
    VERIFY_STEP(VerifyCentred(QSize(230, 210)));
  }

  void resizeKeepsExitAboveThePanelBottom() {
    VERIFY_STEP(OpenPattern(480, 400));
    WindowPair::Accept(QStringLiteral("2"), QStringLiteral("2"));
    VERIFY_STEP(VerifyMosaicMode(4, 240, 200));

    SetOuterSize(*setkaForm, 1000, 700);
    QTRY_COMPARE(setkaForm->size(), QSize(992, 666));
    TsetkaForm& form = *setkaForm;
    QCOMPARE(form.Panel1()->geometry(), QRect(992 - 135, 0, 135, 666 - 19));
    QCOMPARE(form.Button3()->y(), 666 - 19 - 35);
    // The preview (481 x 401) now fits: centred in the client area of the scroll box.
    const QSize client = form.ScrollBox1()->viewport()->size();
    QCOMPARE(client, QSize(992 - 135 - 4, 666 - 19 - 4));
    QCOMPARE(form.Image1()->pos(),
             QPoint(RoundHalfEven((client.width() - 481) / 2.0), RoundHalfEven((client.height() - 401) / 2.0)));
  }

  void closing_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Отменить") << 1;
    QTest::newRow("Выход") << 3;
    QTest::newRow("close box") << 0;
  }

  void closing() {
    QFETCH(int, way);
    VERIFY_STEP(OpenPattern(500, 400));
    WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));
    VERIFY_STEP(VerifyMosaicMode(25, 100, 80));

    if (way == 1) WindowPair::Click(setkaForm->Button1());
    if (way == 3) WindowPair::Click(setkaForm->Button3());
    if (way == 0) QVERIFY(setkaForm->close());

    QVERIFY(!setkaForm->isVisible());
    QVERIFY(setkaForm->Fragments().Fragments.empty());
    QVERIFY(Form1->isVisible());
  }

  void closingAfterMosaicThenMessageReleasesOnce() {
    VERIFY_STEP(OpenPattern(500, 400));
    WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));
    WindowPair::Click(setkaForm->Button1());
    QVERIFY(setkaForm->Fragments().Fragments.empty());

    WindowPair::Accept(QStringLiteral("1"), QStringLiteral("1"));
    VERIFY_STEP(VerifyCentred(QSize(230, 210)));
    QVERIFY(setkaForm->close());
    QVERIFY(!setkaForm->isVisible());
    QVERIFY(setkaForm->Fragments().Fragments.empty());

    // Cancelled and accepted with another grid: a new list for the new grid.
    WindowPair::Accept(QStringLiteral("2"), QStringLiteral("2"));
    VERIFY_STEP(VerifyMosaicMode(4, 250, 200));
    QCOMPARE(run_.Windows().Errors(), std::vector<std::string>{});
  }

  void errorInShowStillShowsTheWindow() {
    // A picture kind that cannot become a bitmap, as an icon: the cutting refuses it.
    Form1->Image1()->Picture().SetGraphic(std::make_unique<UnconvertibleGraphic>(100, 80));
    Form1->Image1()->PictureChanged();
    Form1->State().PictureLoaded = 1;

    WindowPair::Accept(QStringLiteral("2"), QStringLiteral("2"));

    QCOMPARE(run_.Windows().Errors().size(), std::size_t{1});
    QVERIFY2(run_.Windows().Errors().front().find("icon") != std::string::npos, run_.Windows().Errors().front().c_str());
    VERIFY_STEP(VerifyCentred(QSize(640, 480)));
    QVERIFY(setkaForm->Panel1()->isVisible());
    QCOMPARE(setkaForm->StatusText(), std::string(kPreparedStatus));
    QCOMPARE(setkaForm->Fragments().Fragments.size(), std::size_t{4});
    QCOMPARE(setkaForm->Fragments().CutCount, 0);
    QVERIFY(setkaForm->Image1()->Picture().Graphic() == nullptr);  // the previous preview stays
  }

  void failedAcceptanceRedrawsTheFace() {
    WindowPair::Accept(QStringLiteral("5"), QStringLiteral("5"));
    QString face = FaceDifference(Shot(*setkaForm), 0);
    QVERIFY2(face.isEmpty(), qPrintable(face));

    VERIFY_STEP(OpenPattern(500, 400));
    WindowPair::Accept(QStringLiteral("abc"), QStringLiteral("5"));

    QCOMPARE(run_.Windows().Errors(), std::vector<std::string>{"'abc' is not a valid integer value."});
    QCOMPARE(Form1->State().MessageIcon, 2);
    VERIFY_STEP(VerifyCentred(QSize(230, 210)));  // not shown again, still where it was
    face = FaceDifference(Shot(*setkaForm), 2);
    QVERIFY2(face.isEmpty(), qPrintable(face));
  }
};

QTEST_MAIN(ResultWindowTest)
#include "result_window_test.moc"
