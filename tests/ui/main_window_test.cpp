// The main window Form1: its design, opening pictures, centring, the grid fields'
// filters, the open dialog and the acceptance through "принять". Runs on Qt's
// offscreen platform; error boxes are recorded instead of shown.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/formats/emf/emf_reader.h"
#include "platform/formats/wmf/wmf_reader.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/metafile.h"
#include "support/fast_clock.h"
#include "support/metafile_writer.h"
#include "support/sample_files.h"
#include "support/temp_folder.h"
#include "support/window_pair.h"
#include "ui/application_object.h"
#include "ui/error_box.h"
#include "ui/image_control.h"
#include "ui/open_dialog.h"
#include "ui/setka_unit.h"
#include "ui/unit1.h"
#include "ui/window_frame.h"

using namespace mosaic;

namespace {

// The colour of a test picture at x, y: different for neighbouring pixels.
QRgb PatternRgb(int x, int y) { return qRgb((x * 7) & 0xFF, (y * 13) & 0xFF, ((x + y) * 3) & 0xFF); }

// A picture kind with an alpha plane, as icons and metafiles have.
class AlphaGraphic : public TGraphic {
 public:
  // Keeps a share of the caller's buffer instead of copying it. The buffer must not be null,
  // because the size getters read straight through the pointer.
  explicit AlphaGraphic(std::shared_ptr<const PixelBuffer> pixels) : pixels_(std::move(pixels)) {}
  int32_t Width() const override { return pixels_->width; }
  int32_t Height() const override { return pixels_->height; }
  std::shared_ptr<const PixelBuffer> Image() const override { return pixels_; }
  const char* KindName() const override { return "icon"; }

 private:
  std::shared_ptr<const PixelBuffer> pixels_;
};

// Source literals with Cyrillic text hold UTF-8 bytes; this decodes them so that they compare with
// the QString texts of the widgets.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Shapes around `at` in a metafile whose logical units are pixels.
template <class Writer>
void DrawFarShapes(Writer& writer, TPoint at) {
  // Taken together the three shapes stay within 0 to 500 across and 10 to 390 down from `at`, so a
  // frame of 600 x 400 starting at `at` holds them whole. The ellipse overlaps the rectangle,
  // which makes the drawing order show as well.
  writer.FillRectangle({at.X + 10, at.Y + 10, at.X + 200, at.Y + 150}, RGB(200, 30, 60));
  writer.FillEllipse({at.X + 150, at.Y + 50, at.X + 500, at.Y + 350}, RGB(10, 90, 250));
  writer.FillPolygon({{at.X, at.Y + 390}, {at.X + 300, at.Y + 390}, {at.X + 20, at.Y + 200}}, RGB(20, 200, 40));
}

// A metafile (enhanced or Windows) framed by `frame`, the shapes drawn around `at`.
std::vector<uint8_t> FarShapesFile(bool enhanced, const TRect& frame, TPoint at) {
  // The drawing template asks nothing of a writer but the three Fill calls, so both formats get
  // the same shapes at the same coordinates and their pixels can be judged by one test.
  if (enhanced) {
    EmfWriter writer(frame);
    DrawFarShapes(writer, at);
    return writer.Finish();
  }
  WmfWriter writer(true, frame, 96);
  DrawFarShapes(writer, at);
  return writer.Finish();
}

// Empty when `shown` from (left, top) on is `drawn` blended over `ground`, each
// channel within `tolerance`; otherwise the first difference.
QString CompareBlended(const QImage& shown, QPoint at, const PixelBuffer& drawn, QPoint from, QSize size,
                       QColor ground, int tolerance) {
  // Nothing here checks bounds: the caller must make sure that `size` fits into `shown` from `at`
  // and into `drawn` from `from`.
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const int a = AlphaAt(drawn, from.x() + x, from.y() + y);
      const TColor c = ColorAt(drawn, from.x() + x, from.y() + y);
      // Integer blending that rounds to the nearest level by adding 127 before dividing. With a =
      // 128, 200 over 240 gives (25600 + 30480 + 127) / 255 = 220, where plain truncation would
      // give 219. An alpha of 255 returns `over` exactly and 0 returns `under`.
      const auto mix = [a](int over, int under) { return (over * a + under * (255 - a) + 127) / 255; };
      const QRgb got = shown.pixel(at.x() + x, at.y() + y);
      const bool near = qAbs(qRed(got) - mix(RedOf(c), ground.red())) <= tolerance &&
                        qAbs(qGreen(got) - mix(GreenOf(c), ground.green())) <= tolerance &&
                        qAbs(qBlue(got) - mix(BlueOf(c), ground.blue())) <= tolerance;
      // The position is reported in the coordinates of `drawn`, not of the screen grab, so a
      // failure can be looked up in the expected drawing.
      if (!near) return QStringLiteral("differs at %1, %2").arg(from.x() + x).arg(from.y() + y);
    }
  }
  return {};
}

// What the non-native file dialog keeps in its settings file between runs.
QByteArray PlantedDialogSettings(const QString& folder) {
  // Encoded as a URL because the dialog's settings store folders as file URLs. The List view
  // written below differs from the Detail view that dialogReadsAndKeepsNoSettings expects, so a
  // dialog that did read this text would give itself away.
  const QByteArray url = QUrl::fromLocalFile(folder).toEncoded();
  return "[FileDialog]\nhistory=" + url + "\nlastVisited=" + url + "\nshortcuts=" + url +
         "\nviewMode=List\nqtVersion=6.4.2\n";
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot with a partner ending in
// _data runs once per row of that table, and init and cleanup surround each such run, so rows
// share no window state. What does carry over from one test to the next is the two temporary
// folders and the files written there.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test; a failure here keeps the tests from running.
  void initTestCase();
  void init();
  // Runs after a failed check too, so the next row starts without the windows of the failed one.
  void cleanup();

  void designLayout();
  void designControls_data();
  void designControls();
  void tabOrder();
  void windowIconIsTheMosaicGrid();

  void openingLargeJpegPutsItAtTheOrigin();
  void openingSmallBitmapCentresIt();
  void hugeMetafileDrawsWhatIsSeen_data();
  void hugeMetafileDrawsWhatIsSeen();
  void centring_data();
  void centring();
  void resizeRecentres();
  void cancelledDialogChangesNothing();
  void refusedFileKeepsThePreviousPicture_data();
  void refusedFileKeepsThePreviousPicture();

  void keyFilter_data();
  void keyFilter();
  void keyFilterWithDesktopTexts_data();
  void keyFilterWithDesktopTexts();
  void pastingIsNotFiltered();
  void loneZeroBecomesOne_data();
  void loneZeroBecomesOne();

  void dialogFileTypes();
  void dialogKeepsLastEntryAndFile();
  void dialogPreview();
  void dialogPreviewDrawsAMetafileAtItsSize();
  void dialogPreviewShowsTheFileItOpensWith();
  void dialogReadsAndKeepsNoSettings();

  void imagePaintsUnscaledAndClipped();
  void imageBlendsAlphaOverWindowColour();

  void acceptanceShowsResultWindow_data();
  void acceptanceShowsResultWindow();
  void acceptanceErrorsShowTheErrorBox_data();
  void acceptanceErrorsShowTheErrorBox();

  // Last: closing the main window ends the run for the whole process.
  void exitButtonEndsTheApplication();

 private:
  // Writes a bitmap of `colour` (PatternRgb by default), width x height, and returns
  // its path.
  QString WriteBitmap(const QString& name, int width, int height,
                      QRgb (*colour)(int x, int y) = PatternRgb);
  // Writes a picture of one flat colour. JPEG is lossy, so callers check sizes and positions with
  // it, not pixels.
  QString WriteJpeg(const QString& name, int width, int height);
  // Answers the next opening of the dialog with `path` (cancels with an empty one).
  void AnswerDialog(const QString& path);
  // Goes the user's way: sets the dialog's answer, then clicks the open button. The click is
  // delivered at once, so on return the picture is loaded, refused or the dialog cancelled.
  void Open(const QString& path);

  // Shared by the whole run. A file written under a name already used replaces the earlier one, so
  // tests pick names of their own or write the file again before reading it.
  QTemporaryDir folder_;
  // The user's config folder for this run, with the settings an earlier dialog would
  // have left there.
  QTemporaryDir config_;
  // Texts of the error boxes since the last init, in order. Tests compare the whole list, so an
  // unexpected box fails them even when the expected one is there too.
  std::vector<std::string> errors_;
  // None of these tests is about the pause of the cutting; each has its own application
  // object, so one that ends the application leaves the next a fresh one.
  std::unique_ptr<FastClock> clock_;
  // Both windows are filled by MakeWindows in init and released by DropWindows in cleanup.
  // Pointers taken from them must not outlive the test function.
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TsetkaForm> result_;
};

QString MainWindowTest::WriteBitmap(const QString& name, int width, int height,
                                    QRgb (*colour)(int x, int y)) {
  TBitmap bitmap;
  // The format is fixed before the size is set, because the loop below relies on three bytes per
  // pixel.
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  PixelBuffer& pixels = bitmap.MutablePixels();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = pixels.Row(y);
    for (int x = 0; x < width; ++x) {
      const QRgb rgb = colour(x, y);
      // The bytes of a pixel lie in the order blue, green, red. Swapping them would go unnoticed
      // in the size checks but break those that compare with PatternRgb.
      row[x * 3] = static_cast<uint8_t>(qBlue(rgb));
      row[x * 3 + 1] = static_cast<uint8_t>(qGreen(rgb));
      row[x * 3 + 2] = static_cast<uint8_t>(qRed(rgb));
    }
  }
  const QString path = folder_.filePath(name);
  bitmap.SaveToFile(path.toStdString());
  return path;
}

QString MainWindowTest::WriteJpeg(const QString& name, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(qRgb(40, 120, 200));
  const QString path = folder_.filePath(name);
  // QVERIFY returns from a void function when it fails and so cannot be used in a helper with a
  // result. qFatal stops the run instead of handing back a path with no file behind it.
  if (!image.save(path, "JPEG")) qFatal("cannot write the test JPEG %s", qPrintable(path));
  return path;
}

void MainWindowTest::AnswerDialog(const QString& path) {
  // The path is captured by value because the runner is called later, after this function has
  // returned. It stays in place until another runner replaces it.
  form_->OpenPictureDialog1().SetRunner([path](QFileDialog& dialog) {
    if (path.isEmpty()) return false;
    // Choosing the file in the dialog itself, instead of passing the path to the form, lets the
    // form read the answer back the same way as after a real choice.
    dialog.selectFile(path);
    return true;
  });
}

void MainWindowTest::Open(const QString& path) {
  AnswerDialog(path);
  QTest::mouseClick(form_->openButton(), Qt::LeftButton);
}

void MainWindowTest::initTestCase() {
  InitResources();
  QVERIFY(folder_.isValid());
  QVERIFY(config_.isValid());
  // The planted settings name this folder, so it has to exist: a dialog that restored them would
  // then have a real place to go.
  QVERIFY(QDir(folder_.path()).mkdir(QStringLiteral("planted")));
  // QtProject.conf is the file in which Qt's own file dialog keeps its state. Its bytes are
  // compared again in dialogReadsAndKeepsNoSettings, so no other test may write to it.
  WriteTextFile(config_.filePath("QtProject.conf").toStdString(),
                PlantedDialogSettings(folder_.filePath("planted")).toStdString());
  // On Linux Qt looks for user settings under XDG_CONFIG_HOME. It must be set before the first
  // file dialog opens, or the tests would meet the real settings of whoever runs them.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
  // Set once for the run. From here on an error appends its text to the list instead of opening a
  // box that would wait for a click nobody makes.
  SetErrorBoxSink([this](const std::string& text) { errors_.push_back(text); });
}

void MainWindowTest::init() {
  errors_.clear();
  // The clock is made before the windows and cleanup releases it after them, so no window exists
  // outside its lifetime.
  clock_ = std::make_unique<FastClock>();
  QVERIFY(MakeWindows(form_, result_));
}

void MainWindowTest::cleanup() {
  // The windows go first, while the clock made before them is still there.
  DropWindows(form_, result_);
  clock_.reset();
}

void MainWindowTest::designLayout() {
  TForm1& form = *form_;
  QCOMPARE(form.windowTitle(), Utf8("Изготовление мозаики"));
  // The frame adds 8 pixels across and 34 down to the client area: 607 + 8 = 615 and 341 + 34 =
  // 375. resizeRecentres depends on the same differences.
  QCOMPARE(OuterSize(form), QSize(615, 375));
  QCOMPARE(form.size(), QSize(607, 341));
  // The parts fill the client area without a gap: 470 + 137 = 607 across for scroll box and panel,
  // 322 + 19 = 341 down for scroll box and status bar.
  QCOMPARE(form.ScrollBox1()->geometry(), QRect(0, 0, 470, 322));
  QCOMPARE(form.ScrollBox1()->frameWidth(), 2);
  // The two-pixel frame is lost on both sides: 470 - 4 = 466 and 322 - 4 = 318. These client sizes
  // are the base of the centring numbers in the tests below, and they hold while no scroll bar is
  // shown.
  QCOMPARE(form.ScrollBox1()->viewport()->size(), QSize(466, 318));
  // With a resizable content widget the scroll area would stretch it to the viewport, and the
  // content's own size would no longer decide what can be scrolled.
  QVERIFY(!form.ScrollBox1()->widgetResizable());
  QCOMPARE(form.Panel1()->geometry(), QRect(470, 0, 137, 322));
  QCOMPARE(form.Panel1()->frameShape(), QFrame::NoFrame);
  QCOMPARE(form.StatusBar1()->geometry(), QRect(0, 322, 607, 19));
  QVERIFY(form.Image1()->AutoSize());
  QCOMPARE(form.Image1()->parentWidget(), form.ScrollBox1()->widget());
  QCOMPARE(form.Edit1()->text(), QStringLiteral("5"));
  QCOMPARE(form.Edit2()->text(), QStringLiteral("5"));
  QCOMPARE(form.StatusText(), QString());
  QVERIFY(form.font().families().contains(QStringLiteral("DejaVu Sans")));
  QCOMPARE(form.font().pixelSize(), 11);
  // Centred on the screen by its outer size.
  const QRect screen = form.screen()->geometry();
  // The division drops a half pixel: a screen 800 wide gives (800 - 615) / 2 = 92. On a screen
  // smaller than the window the difference is negative and the position is held at 0, so the top
  // left corner stays reachable.
  QCOMPARE(form.pos(), QPoint(std::max(0, (screen.width() - 615) / 2), std::max(0, (screen.height() - 375) / 2)));
}

void MainWindowTest::designControls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");
  // Positions are relative to the parent named in the row, not to the window. A width of -1 marks
  // the label rows, which designControls checks by position alone.
  QTest::newRow("GroupBox1") << "GroupBox1" << "Panel1" << QRect(8, 8, 121, 113) << Utf8("Рисунок");
  QTest::newRow("GroupBox2") << "GroupBox2" << "Panel1" << QRect(8, 128, 121, 81) << Utf8("Сетка");
  QTest::newRow("openButton") << "openButton" << "GroupBox1" << QRect(16, 72, 89, 25) << Utf8("Открыть");
  QTest::newRow("OkButton") << "OkButton" << "GroupBox2" << QRect(16, 48, 89, 25) << Utf8("принять");
  QTest::newRow("Button1") << "Button1" << "Panel1" << QRect(24, 288, 89, 25) << Utf8("Выход");
  QTest::newRow("Edit1") << "Edit1" << "GroupBox2" << QRect(16, 21, 25, 21) << "5";
  QTest::newRow("Edit2") << "Edit2" << "GroupBox2" << QRect(78, 21, 25, 21) << "5";
  // Labels size themselves to their text: only the position is designed.
  QTest::newRow("Label1") << "Label1" << "GroupBox1" << QRect(8, 24, -1, -1) << Utf8("ширина:");
  QTest::newRow("Label2") << "Label2" << "GroupBox1" << QRect(8, 48, -1, -1) << Utf8("высота:");
  QTest::newRow("Label3") << "Label3" << "GroupBox2" << QRect(56, 24, -1, -1) << "X";
}

void MainWindowTest::designControls() {
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  // Found by object name at any depth below the form. The parent is compared separately, so a
  // control with the right name in the wrong group still fails.
  auto* control = form_->findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  QCOMPARE(control->parentWidget()->objectName(), parent);
  if (geometry.width() < 0) {
    QCOMPARE(control->pos(), geometry.topLeft());
    // Sized to its text, which must fit whole.
    QVERIFY(control->width() >= control->fontMetrics().horizontalAdvance(text));
  } else {
    QCOMPARE(control->geometry(), geometry);
  }
  // None of these four classes derives from another, so one of the four lines takes effect for a
  // given control; casts to the other types give null and skip the comparison.
  if (auto* box = qobject_cast<QGroupBox*>(control)) QCOMPARE(box->title(), text);
  if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) QCOMPARE(edit->text(), text);
  if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
}

void MainWindowTest::tabOrder() {
  // Walk the focus chain from the scroll box and keep what Tab stops at.
  QStringList order;
  // The focus chain is a ring, so following it from any widget leads back to that widget. The loop
  // tests at its end; a test at the start would stop before the scroll box had been recorded.
  QWidget* widget = form_->ScrollBox1();
  do {
    // The chain also holds widgets where Tab never stops, such as labels and group boxes.
    // isVisibleTo asks whether the widget would be visible if the form were, which leaves out
    // hidden ones.
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(form_.get())) {
      order << widget->objectName();
    }
    widget = widget->nextInFocusChain();
  } while (widget != form_->ScrollBox1());
  // Not the order on screen: OkButton stands below the two grid fields but is reached before them.
  const QStringList expected{"ScrollBox1", "openButton", "OkButton", "Edit1", "Edit2", "Button1"};
  QCOMPARE(order, expected);

  // Tab in the grid fields still moves the focus along that order.
  form_->activateWindow();
  // Qt reports a focus widget only for the active window, so the checks below would read null if
  // they ran before the activation had arrived.
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  form_->Edit1()->setFocus();
  QTest::keyClick(form_->Edit1(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form_->Edit2());
  QTest::keyClick(form_->Edit2(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form_->Button1());
  QTest::keyClick(form_->Button1(), Qt::Key_Backtab);
  QCOMPARE(QApplication::focusWidget(), form_->Edit2());
}

void MainWindowTest::windowIconIsTheMosaicGrid() {
  const QIcon icon = form_->windowIcon();
  QVERIFY(!icon.isNull());
  // The pixels are probed in the resource; the window's icon above is only asked whether it is
  // empty.
  const QImage image(QStringLiteral(":/mosaic.bmp"));
  QCOMPARE(image.size(), QSize(32, 32));
  QCOMPARE(image.depth(), 32);  // Qt's format for a 24-bit file
  QVERIFY(!image.hasAlphaChannel());
  struct Probe {
    int x, y;
    QRgb rgb;
  };
  // Eight of the twelve points lie on a raster of 6, 16 and 26, ten pixels apart. The points (2,
  // 22) and (4, 22) differ in colour although only two pixels separate them, and (0, 0) and (11,
  // 11) are black, so a shifted, mirrored or rescaled image would miss some of them.
  const Probe probes[] = {
      {0, 0, qRgb(0, 0, 0)},          {6, 6, qRgb(255, 0, 0)},        {16, 6, qRgb(255, 255, 0)},
      {26, 6, qRgb(0, 255, 0)},       {6, 16, qRgb(0, 255, 255)},     {16, 16, qRgb(0, 0, 255)},
      {26, 16, qRgb(255, 0, 255)},    {2, 22, qRgb(255, 0, 0)},       {4, 22, qRgb(255, 255, 0)},
      {16, 26, qRgb(0, 128, 0)},      {26, 26, qRgb(192, 192, 192)},  {11, 11, qRgb(0, 0, 0)},
  };
  for (const Probe& probe : probes) {
    QCOMPARE(image.pixel(probe.x, probe.y), probe.rgb);
  }
}

void MainWindowTest::openingLargeJpegPutsItAtTheOrigin() {
  const QString path = WriteJpeg("large.jpg", 500, 400);
  Open(path);
  QCOMPARE(errors_, std::vector<std::string>{});
  // The state, the status bar, the labels and the image control are compared one by one because
  // opening a picture has to bring all of them up to date.
  QCOMPARE(form_->State().PictureLoaded, 1);
  QCOMPARE(QString::fromStdString(form_->State().PictureFileName), path);
  QCOMPARE(form_->StatusText(), path);
  QCOMPARE(form_->Label1()->text(), Utf8("ширина: 500 pixel"));
  QCOMPARE(form_->Label2()->text(), Utf8("высота: 400 pixel"));
  QCOMPARE(form_->Image1()->geometry(), QRect(0, 0, 500, 400));
  // Larger than the box both ways: it scrolls over the whole picture.
  const QScrollArea& box = *form_->ScrollBox1();
  QVERIFY(box.horizontalScrollBar()->isVisible());
  QVERIFY(box.verticalScrollBar()->isVisible());
  // The range is the picture's size less what the viewport shows. The viewport is asked for its
  // real size, because both bars are visible and take their width from the 466 x 318 it has
  // without them.
  QCOMPARE(box.horizontalScrollBar()->maximum(), 500 - box.viewport()->width());
  QCOMPARE(box.verticalScrollBar()->maximum(), 400 - box.viewport()->height());
  QCOMPARE(form_->Picture().Width(), 500);
  QCOMPARE(form_->Picture().Height(), 400);
}

void MainWindowTest::openingSmallBitmapCentresIt() {
  const QString path = WriteBitmap("small.bmp", 100, 50);
  Open(path);
  QCOMPARE(errors_, std::vector<std::string>{});
  // Centred in the client area of 466 x 318: (466 - 100) / 2 = 183 and (318 - 50) / 2 = 134.
  QCOMPARE(form_->Image1()->geometry(), QRect(183, 134, 100, 50));
  QCOMPARE(form_->Label1()->text(), Utf8("ширина: 100 pixel"));
  QCOMPARE(form_->Label2()->text(), Utf8("высота: 50 pixel"));
  // The picture is drawn where the control stands: probe the scroll box's screen.
  const QImage shown = form_->ScrollBox1()->viewport()->grab().toImage();
  // First pixel, last pixel and one between. The pattern changes from pixel to pixel, so an offset
  // of a single pixel or any scaling shows up here.
  QCOMPARE(shown.pixel(183, 134), PatternRgb(0, 0));
  QCOMPARE(shown.pixel(183 + 99, 134 + 49), PatternRgb(99, 49));
  QCOMPARE(shown.pixel(183 + 37, 134 + 21), PatternRgb(37, 21));

  // A large picture first, then the small one: the scroll bars go and it is centred.
  Open(WriteJpeg("first.jpg", 500, 400));
  // The centring must use the client size without scroll bars. If the bars of the large picture
  // still narrowed the viewport when the position was worked out, x and y would come out smaller
  // than 183 and 134.
  Open(path);
  QCOMPARE(form_->Image1()->geometry(), QRect(183, 134, 100, 50));
}

void MainWindowTest::hugeMetafileDrawsWhatIsSeen_data() {
  QTest::addColumn<bool>("enhanced");
  QTest::addColumn<int>("tolerance");
  // Windows metafiles are drawn without smoothing; the SVG renderer of enhanced ones
  // smooths edges, whose pixels may come out a level or two apart at another offset.
  QTest::newRow("wmf") << false << 1;
  QTest::newRow("emf") << true << 3;
}

// A metafile framed 20000 x 20000 pixels opens at its frame's size and shows, wherever
// the box is scrolled, the pixels of a full drawing of a metafile framed around just
// that part; only the tiles around the visible part are kept.
void MainWindowTest::hugeMetafileDrawsWhatIsSeen() {
  QFETCH(bool, enhanced);
  QFETCH(int, tolerance);
  const QString extension = enhanced ? "emf" : "wmf";
  // Near the bottom right end of the frame, so that the view has to scroll far and a drawing made
  // only for the start of the picture would show nothing there.
  const TPoint far{19000, 19000};
  // Starts at `far`, so pixel (0, 0) of the small drawing is pixel (19000, 19000) of the huge one.
  // The comparison below needs nothing more than this shift.
  const TRect part{far.X, far.Y, far.X + 600, far.Y + 400};
  const std::string huge = WriteSampleFile(folder_, "huge." + extension.toStdString(),
                                           FarShapesFile(enhanced, {0, 0, 20000, 20000}, far));
  // A complete drawing of 20000 x 20000 pixels would need 1.6 GB at four bytes a pixel. The
  // expected pixels therefore come from a metafile that holds the same shapes in a frame of 600 x
  // 400.
  const auto small_bytes = FarShapesFile(enhanced, part, far);
  const auto small = enhanced ? LoadEnhancedMetafileGraphic(small_bytes) : LoadMetafileGraphic(small_bytes);
  const auto expected = small->Image();
  // Confirms that one logical unit became one pixel. At another scale the shift between both
  // drawings would not be 19000 and the comparison would mean nothing.
  QCOMPARE(expected->width, 600);

  Open(QString::fromStdString(huge));
  QCOMPARE(errors_, std::vector<std::string>{});
  QCOMPARE(form_->Label1()->text(), Utf8("ширина: 20000 pixel"));
  QCOMPARE(form_->Label2()->text(), Utf8("высота: 20000 pixel"));
  QCOMPARE(form_->Image1()->geometry(), QRect(0, 0, 20000, 20000));
  const MetafileTiles* tiles = form_->Image1()->Tiles();
  // A null pointer would mean that the picture is not shown through tiles, and the limit on kept
  // tiles below could not be checked.
  QVERIFY(tiles != nullptr);

  QScrollArea& box = *form_->ScrollBox1();
  const QSize seen = box.viewport()->size();
  // The view has to fit into the small drawing, or part of it would have no expected pixels even
  // at offset (0, 0).
  QVERIFY(seen.width() <= 600 && seen.height() <= 400);
  const QColor ground = form_->Image1()->palette().color(QPalette::Window);
  // An upper limit for the tiles a stretch of pixels touches, with a cut one at either end. Were a
  // tile 256 wide, a side of 466 would give 466 / 256 + 2 = 3.
  const auto tiles_across = [](int side) { return side / MetafileTiles::kTileSide + 2; };
  // Twice the tiles that can be in view, but no less than 16. The limit depends on the viewport
  // and not on the picture, which is what keeps memory bounded for a huge frame.
  const std::size_t most_kept =
      std::max<std::size_t>(16, 2 * static_cast<std::size_t>(tiles_across(seen.width()) * tiles_across(seen.height())));
  // Scrolled in steps, back again, and to the bottom right: the kept tiles and the new
  // ones meet without a seam.
  for (const QPoint offset : {QPoint(0, 0), QPoint(37, 21), QPoint(134, 79), QPoint(3, 2), QPoint(599, 399)}) {
    // A scroll bar cuts values beyond its maximum, so the same is done here to know the real
    // position. With a viewport 450 wide the maximum is 19550, and the last offset, 19599, becomes
    // 19550.
    const QPoint scrolled(std::min(far.X + offset.x(), box.horizontalScrollBar()->maximum()),
                          std::min(far.Y + offset.y(), box.verticalScrollBar()->maximum()));
    box.horizontalScrollBar()->setValue(scrolled.x());
    box.verticalScrollBar()->setValue(scrolled.y());
    const QImage shown = box.viewport()->grab().toImage();
    // The top left pixel in view, counted in the small drawing.
    const QPoint from = scrolled - QPoint(far.X, far.Y);
    // Near the end the view reaches past the small drawing. With a viewport 450 wide scrolled to
    // 19550, `from` is 550 and just 600 - 550 = 50 columns can be compared.
    const QSize overlap(std::min(seen.width(), 600 - from.x()), std::min(seen.height(), 400 - from.y()));
    QVERIFY(overlap.width() > 0 && overlap.height() > 0);
    const QString difference = CompareBlended(shown, QPoint(0, 0), *expected, from, overlap, ground, tolerance);
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("scrolled to %1, %2: ").arg(scrolled.x()).arg(scrolled.y()) + difference));
    // Checked after every step, because tiles of places already left must be given up on the way
    // and not merely at the end.
    QVERIFY2(tiles->Kept() <= most_kept, qPrintable(QString::number(tiles->Kept())));
  }
}

void MainWindowTest::centring_data() {
  // Against the design-sized scroll box: outer 470 x 322, client 466 x 318. The test
  // uses the outer size, the offset the client size, halves going to the even side.
  // A picture larger than the client in one direction brings a scroll bar that narrows
  // the client across; such rows check only the direction they are about.
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<QPoint>("position");
  QTest::addColumn<Qt::Orientations>("checked");
  const Qt::Orientations both = Qt::Horizontal | Qt::Vertical;
  const Qt::Orientations across = Qt::Horizontal;
  const Qt::Orientations down = Qt::Vertical;
  // The halves go to the even neighbour in the rows that follow: (466 - 461) / 2 = 2.5 becomes 2,
  // while (466 - 459) / 2 = 3.5 becomes 4. Ordinary rounding would give 3 for the first and
  // truncation 3 for the second.
  QTest::newRow("100 x 50") << 100 << 50 << QPoint(183, 134) << both;
  QTest::newRow("odd difference 5 rounds down") << 461 << 50 << QPoint(2, 134) << both;
  QTest::newRow("odd difference 7 rounds up") << 459 << 50 << QPoint(4, 134) << both;
  QTest::newRow("client width") << 466 << 50 << QPoint(0, 134) << both;
  // One pixel wider than the client brings the horizontal bar, which takes height from the client,
  // so the vertical position is left unchecked from here to the 2000 wide row.
  QTest::newRow("467: -0.5 to 0") << 467 << 50 << QPoint(0, 0) << across;
  QTest::newRow("468: -1") << 468 << 50 << QPoint(-1, 0) << across;
  QTest::newRow("469: -1.5 to -2") << 469 << 50 << QPoint(-2, 0) << across;
  // The last width that still counts as fitting: 470 does not exceed the outer width, so the
  // picture is centred in the client, (466 - 470) / 2 = -2.
  QTest::newRow("470: outer width, -2") << 470 << 50 << QPoint(-2, 0) << across;
  // One pixel more exceeds the outer width, and the position jumps from -2 to 0, where the scroll
  // bar can reach the whole picture.
  QTest::newRow("471: wider than the box") << 471 << 50 << QPoint(0, 0) << across;
  QTest::newRow("2000 wide") << 2000 << 50 << QPoint(0, 0) << across;
  QTest::newRow("odd difference 3 rounds up") << 100 << 315 << QPoint(183, 2) << both;
  QTest::newRow("height 317: 0.5 to 0") << 100 << 317 << QPoint(183, 0) << both;
  // The same rules downwards: (318 - 321) / 2 = -1.5 goes to the even -2. The vertical bar narrows
  // the client, so x is not compared.
  QTest::newRow("height 321: -1.5 to -2") << 100 << 321 << QPoint(0, -2) << down;
  QTest::newRow("height 322: outer height") << 100 << 322 << QPoint(0, -2) << down;
  QTest::newRow("height 323: taller than the box") << 100 << 323 << QPoint(0, 0) << down;
  QTest::newRow("larger both ways") << 900 << 700 << QPoint(0, 0) << both;
}

void MainWindowTest::centring() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(QPoint, position);
  QFETCH(Qt::Orientations, checked);
  // The size is part of the name, so each row opens a file of its own.
  Open(WriteBitmap(QStringLiteral("centre_%1x%2.bmp").arg(width).arg(height), width, height));
  QCOMPARE(errors_, std::vector<std::string>{});
  QCOMPARE(form_->Image1()->size(), QSize(width, height));
  // The direction a row leaves out still has a value in `position`; it is a filler and not an
  // expectation.
  if (checked & Qt::Horizontal) QCOMPARE(form_->Image1()->x(), position.x());
  if (checked & Qt::Vertical) QCOMPARE(form_->Image1()->y(), position.y());
}

void MainWindowTest::resizeRecentres() {
  Open(WriteBitmap("resize.bmp", 100, 50));
  SetOuterSize(*form_, 715, 475);
  // Less the frame, the panel, the status bar and the border of the box: 715 - 8 - 137 - 4 = 566
  // and 475 - 34 - 19 - 4 = 418. The picture then belongs at (566 - 100) / 2 = 233 and (418 - 50)
  // / 2 = 184.
  QCOMPARE(form_->ScrollBox1()->viewport()->size(), QSize(566, 418));
  QCOMPARE(form_->Image1()->pos(), QPoint(233, 184));
}

void MainWindowTest::cancelledDialogChangesNothing() {
  // Tells a cancelled dialog from one that never opened; without it the test would also pass if
  // the button did nothing. Capturing by reference is enough, as the click is over before this
  // function returns.
  bool asked = false;
  form_->OpenPictureDialog1().SetRunner([&asked](QFileDialog&) {
    asked = true;
    return false;
  });
  QTest::mouseClick(form_->openButton(), Qt::LeftButton);
  QVERIFY(asked);
  QCOMPARE(errors_, std::vector<std::string>{});
  QCOMPARE(form_->State().PictureLoaded, 0);
  QCOMPARE(form_->State().PictureFileName, std::string());
  QCOMPARE(form_->StatusText(), QString());
  QCOMPARE(form_->Label1()->text(), Utf8("ширина:"));
  QCOMPARE(form_->Label2()->text(), Utf8("высота:"));
  // No graphic is held at all, as opposed to an empty one of size 0 x 0.
  QCOMPARE(form_->Picture().Graphic(), nullptr);
}

void MainWindowTest::refusedFileKeepsThePreviousPicture_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("message");  // the start of the error box text
  QTest::newRow("png extension") << "picture.png" << QByteArray("\x89PNG\r\n\x1a\n", 8)
                                 << "Unknown picture file extension (.png)";
  // The content starts like the damaged bitmap's below, yet the message is about the extension:
  // the name decides before the content counts. With no extension just the dot remains in the
  // brackets.
  QTest::newRow("no extension") << "picture" << QByteArray("BM") << "Unknown picture file extension (.)";
  // The length is given because the text contains a zero byte; built from the bare literal, the
  // array would end after three bytes instead of 11.
  QTest::newRow("damaged bitmap") << "damaged.bmp" << QByteArray("BM\x10\x00garbage", 11)
                                  << "Cannot load picture " + folder_.filePath("damaged.bmp");
  QTest::newRow("damaged jpeg") << "damaged.jpg" << QByteArray("\xFF\xD8\xFF\xE0", 4)
                                << "Cannot load picture " + folder_.filePath("damaged.jpg");
}

void MainWindowTest::refusedFileKeepsThePreviousPicture() {
  QFETCH(QString, name);
  QFETCH(QByteArray, content);
  QFETCH(QString, message);
  // A picture has to be open first, so that there is something the refusal could damage.
  const QString good = WriteBitmap("good.bmp", 100, 50);
  Open(good);
  const QString path = folder_.filePath(name);
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
  file.close();

  Open(path);
  // One refused file, one box: reporting the same failure twice would fail here.
  QCOMPARE(errors_.size(), std::size_t{1});
  QVERIFY2(QString::fromStdString(errors_.front()).startsWith(message), errors_.front().c_str());
  QCOMPARE(form_->State().PictureLoaded, 1);
  // The refused name must not have reached the state or the status bar, so the file name has to be
  // taken over after the loading has succeeded.
  QCOMPARE(QString::fromStdString(form_->State().PictureFileName), good);
  QCOMPARE(form_->StatusText(), good);
  QCOMPARE(form_->Label1()->text(), Utf8("ширина: 100 pixel"));
  QCOMPARE(form_->Label2()->text(), Utf8("высота: 50 pixel"));
  QCOMPARE(form_->Picture().Width(), 100);
  QCOMPARE(form_->Image1()->geometry(), QRect(183, 134, 100, 50));
  // The window goes on: the next opening works.
  Open(WriteBitmap("after.bmp", 30, 20));
  QCOMPARE(form_->Label1()->text(), Utf8("ширина: 30 pixel"));
}

void MainWindowTest::keyFilter_data() {
  QTest::addColumn<int>("field");  // 1: Edit1, 2: Edit2
  QTest::addColumn<bool>("selectAll");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("expected");
  const int none = Qt::NoModifier;
  const int ctrl = Qt::ControlModifier;
  // The field holds the designed 5 and the cursor stands behind it, so an accepted 7 gives 57 and
  // a refused key leaves 5.
  QTest::newRow("letter") << 1 << false << int(Qt::Key_A) << none << "5";
  QTest::newRow("minus") << 1 << false << int(Qt::Key_Minus) << none << "5";
  QTest::newRow("plus") << 2 << false << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << "5";
  QTest::newRow("space") << 1 << false << int(Qt::Key_Space) << none << "5";
  QTest::newRow("dollar") << 2 << false << int(Qt::Key_Dollar) << int(Qt::ShiftModifier) << "5";
  QTest::newRow("capital X") << 1 << false << int(Qt::Key_X) << int(Qt::ShiftModifier) << "5";
  QTest::newRow("Ctrl+V") << 1 << false << int(Qt::Key_V) << ctrl << "5";
  // Everything is selected here because Ctrl+X without a selection has nothing to cut, and the row
  // would pass without any filter.
  QTest::newRow("Ctrl+X") << 1 << true << int(Qt::Key_X) << ctrl << "5";
  // Refused although plain Backspace is let through: the filter has to tell the two apart by the
  // modifier or by the text that comes with the key.
  QTest::newRow("Ctrl+Backspace") << 1 << false << int(Qt::Key_Backspace) << ctrl << "5";
  QTest::newRow("digit") << 1 << false << int(Qt::Key_7) << none << "57";
  QTest::newRow("digit 0") << 2 << false << int(Qt::Key_0) << none << "50";
  QTest::newRow("digit over selection") << 2 << true << int(Qt::Key_9) << none << "9";
  QTest::newRow("backspace") << 1 << false << int(Qt::Key_Backspace) << none << "";
  QTest::newRow("Return") << 1 << false << int(Qt::Key_Return) << none << "5";
  QTest::newRow("Escape") << 2 << false << int(Qt::Key_Escape) << none << "5";
  QTest::newRow("Tab moves on, types nothing") << 1 << false << int(Qt::Key_Tab) << none << "5";
  QTest::newRow("Delete types nothing, deletes") << 1 << true << int(Qt::Key_Delete) << none << "";
}

void MainWindowTest::keyFilter() {
  QFETCH(int, field);
  QFETCH(bool, selectAll);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, expected);
  QLineEdit* edit = field == 1 ? form_->Edit1() : form_->Edit2();
  // Gives Ctrl+V something to paste: were it let through, the field would read 577. It also shows
  // whether a copy or cut replaced the clipboard.
  QGuiApplication::clipboard()->setText(QStringLiteral("77"));
  edit->setFocus();
  // Puts the cursor behind the text without selecting, so that the typed digit is appended and
  // Backspace has a character before it.
  edit->end(false);
  if (selectAll) edit->selectAll();
  QTest::keyClick(edit, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
  QCOMPARE(edit->text(), expected);
  // Ctrl+C puts nothing on the clipboard, Ctrl+X nothing either.
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("77"));
}

// The key events as the X11 desktop makes them: Delete comes with the text U+007F,
// Tab with a tab, Ctrl+letters with their control characters; keys that type no
// character edit or move as in any line edit, the rest is still dropped.
void MainWindowTest::keyFilterWithDesktopTexts_data() {
  QTest::addColumn<int>("cursor");  // -1: all selected
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<int>("expectedCursor");
  QTest::addColumn<QString>("clipboard");
  const int none = Qt::NoModifier;
  const int shift = Qt::ShiftModifier;
  const int ctrl = Qt::ControlModifier;
  const QString del(QChar(0x7F));
  // Each row starts from the text 123. Delete removes the character behind the cursor, so from
  // position 2 it takes the 3; at position 3 there is nothing left to take.
  QTest::newRow("Delete") << 2 << int(Qt::Key_Delete) << none << del << "12" << 2 << "77";
  QTest::newRow("Delete at the end") << 3 << int(Qt::Key_Delete) << none << del << "123" << 3 << "77";
  QTest::newRow("keypad Delete") << 0 << int(Qt::Key_Delete) << int(Qt::KeypadModifier) << del << "23" << 0
                                 << "77";
  // The cut replaces the clipboard, so 123 is expected there instead of 77. In contrast to Ctrl+X
  // below, this shortcut stays in effect.
  QTest::newRow("Shift+Delete cuts") << -1 << int(Qt::Key_Delete) << shift << del << "" << 0 << "123";
  // Deletes up to the end of the word, from position 1 the 2 and the 3.
  QTest::newRow("Ctrl+Delete") << 1 << int(Qt::Key_Delete) << ctrl << del << "1" << 1 << "77";
  QTest::newRow("Left") << 2 << int(Qt::Key_Left) << none << "" << "123" << 1 << "77";
  QTest::newRow("Right") << 1 << int(Qt::Key_Right) << none << "" << "123" << 2 << "77";
  QTest::newRow("Home") << 2 << int(Qt::Key_Home) << none << "" << "123" << 0 << "77";
  QTest::newRow("End") << 1 << int(Qt::Key_End) << none << "" << "123" << 3 << "77";
  QTest::newRow("Shift+Home selects") << 2 << int(Qt::Key_Home) << shift << "" << "123" << 0 << "77";
  QTest::newRow("Backspace") << 2 << int(Qt::Key_Backspace) << none << "\b" << "13" << 1 << "77";
  QTest::newRow("digit") << 1 << int(Qt::Key_4) << none << "4" << "1423" << 2 << "77";
  QTest::newRow("letter") << 1 << int(Qt::Key_A) << none << "a" << "123" << 1 << "77";
  QTest::newRow("Escape") << 1 << int(Qt::Key_Escape) << none << "\x1b" << "123" << 1 << "77";
  QTest::newRow("Return") << 1 << int(Qt::Key_Return) << none << "\r" << "123" << 1 << "77";
  // Selecting everything leaves the cursor at the end, hence the 3. A copy would show on the
  // clipboard as 123.
  QTest::newRow("Ctrl+C") << -1 << int(Qt::Key_C) << ctrl << "\x03" << "123" << 3 << "77";
  QTest::newRow("Ctrl+V") << 1 << int(Qt::Key_V) << ctrl << "\x16" << "123" << 1 << "77";
  QTest::newRow("Ctrl+X") << -1 << int(Qt::Key_X) << ctrl << "\x18" << "123" << 3 << "77";
  // Tab moves the focus on (checked below) and types nothing.
  QTest::newRow("Tab") << 1 << int(Qt::Key_Tab) << none << "\t" << "123" << 1 << "77";
}

void MainWindowTest::keyFilterWithDesktopTexts() {
  QFETCH(int, cursor);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, text);
  QFETCH(QString, expected);
  QFETCH(int, expectedCursor);
  QFETCH(QString, clipboard);
  form_->activateWindow();
  // The focus is checked at the end of each pass, and Qt names a focus widget only while the
  // window is active.
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  for (QLineEdit* edit : {form_->Edit1(), form_->Edit2()}) {
    // Set again for each field: after the Shift+Delete row has cut from the first one, the
    // clipboard would already hold the 123 expected from the second.
    QGuiApplication::clipboard()->setText(QStringLiteral("77"));
    edit->setText(QStringLiteral("123"));
    edit->setFocus();
    if (cursor < 0) {
      edit->selectAll();
    } else {
      edit->setCursorPosition(cursor);
    }
    // keyClick would derive the text from the key by itself; here the row supplies it, so the
    // filter sees Delete with U+007F.
    QTest::sendKeyEvent(QTest::Click, edit, static_cast<Qt::Key>(key), text,
                        static_cast<Qt::KeyboardModifiers>(modifiers));
    QCOMPARE(edit->text(), expected);
    QCOMPARE(edit->cursorPosition(), expectedCursor);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    // One comparison for both cases: the field must keep the focus after any key but Tab, and must
    // lose it after Tab.
    QCOMPARE(QApplication::focusWidget() == edit, key != Qt::Key_Tab);
  }
}

void MainWindowTest::pastingIsNotFiltered() {
  QLineEdit* edit = form_->Edit1();
  // Characters can only come as key presses, which the filter sees.
  QVERIFY(!edit->testAttribute(Qt::WA_InputMethodEnabled));
  QVERIFY(!form_->Edit2()->testAttribute(Qt::WA_InputMethodEnabled));
  // Ctrl+C copies nothing.
  QGuiApplication::clipboard()->setText(QStringLiteral("x"));
  // Without a selection Ctrl+C would have nothing to copy, and the clipboard would stay as it is
  // for the wrong reason.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("x"));

  // Shift+Insert types no character and so pastes anything, letters included.
  QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
  // Also drops the selection made above; otherwise the paste would replace the 5 and leave just
  // ab.
  edit->end(false);
  QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
  QCOMPARE(edit->text(), QStringLiteral("5ab"));
  // The context menu's Paste.
  QGuiApplication::clipboard()->setText(QStringLiteral("-3"));
  form_->Edit2()->end(false);
  form_->Edit2()->paste();
  QCOMPARE(form_->Edit2()->text(), QStringLiteral("5-3"));
}

void MainWindowTest::loneZeroBecomesOne_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("expected");
  // A click is a press followed by a release, and the replacement belongs to the release. The
  // press puts 0 into the empty field, then the release finds a lone zero and makes it 1.
  QTest::newRow("0 typed into an empty field") << "" << int(Qt::Key_0) << "1";
  QTest::newRow("0 after 1") << "1" << int(Qt::Key_0) << "10";
  // The press has already made the text 00 when the release looks at it, so it is no longer a lone
  // zero and stays.
  QTest::newRow("0 after a pasted 0") << "0" << int(Qt::Key_0) << "00";
  QTest::newRow("pasted 0, any key released") << "0" << int(Qt::Key_Left) << "1";
  // The press of a refused letter changes nothing, but its release still triggers the replacement.
  QTest::newRow("pasted 0, a refused key released") << "0" << int(Qt::Key_A) << "1";
  QTest::newRow("backspace to empty") << "5" << int(Qt::Key_Backspace) << "";
  // The press leaves 0 from 01, which the release turns into 1. In the row before it the field
  // ends up empty, and empty text is left alone.
  QTest::newRow("backspace to 0") << "01" << int(Qt::Key_Backspace) << "1";
}

void MainWindowTest::loneZeroBecomesOne() {
  QFETCH(QString, before);
  QFETCH(int, key);
  QFETCH(QString, expected);
  for (QLineEdit* edit : {form_->Edit1(), form_->Edit2()}) {
    edit->setText(before);
    edit->end(false);
    QTest::keyClick(edit, static_cast<Qt::Key>(key));
    QCOMPARE(edit->text(), expected);
  }
}

void MainWindowTest::dialogFileTypes() {
  const QStringList expected{
      "All (*.jpg *.jpeg *.bmp *.ico *.emf *.wmf)",
      "JPEG Image File (*.jpg)",
      "JPEG Image File (*.jpeg)",
      "Bitmaps (*.bmp)",
      "Icons (*.ico)",
      "Enhanced Metafiles (*.emf)",
      "Metafiles (*.wmf)",
  };
  QCOMPARE(TOpenPictureDialog::Filters(), expected);
  TOpenPictureDialog dialog;
  QStringList offered;
  QString selected;
  // Starts with the value that fails, so a runner that was never called cannot pass the check.
  bool native = true;
  QSize preview_before;
  QSize preview_after;
  const QString picture = WriteBitmap("offered.bmp", 32, 16);
  dialog.SetRunner([&](QFileDialog& shown) {
    offered = shown.nameFilters();
    selected = shown.selectedNameFilter();
    native = !shown.testOption(QFileDialog::DontUseNativeDialog);
    // The preview follows the file the user moves to in the list.
    auto* preview = shown.findChild<QLabel*>(QStringLiteral("Preview"));
    // Leaves the two sizes at QSize's invalid default, so a missing label fails the comparisons
    // below instead of crashing here.
    if (preview == nullptr) return false;
    preview_before = preview->pixmap().size();
    // Emitted by hand because no user moves through the list. The preview must follow the signal
    // directly, as its size is read on the next line.
    emit shown.currentChanged(picture);
    preview_after = preview->pixmap().size();
    return false;
  });
  QVERIFY(!dialog.Execute());
  QCOMPARE(offered, expected);
  QCOMPARE(selected, expected.front());
  QVERIFY(!native);
  QCOMPARE(preview_before, QSize(0, 0));
  // Small pictures are enlarged: 32 x 16 grows five times to the preview's width of 160, which
  // gives a height of 80. Before that an empty pixmap reports 0 x 0.
  QCOMPARE(preview_after, QSize(160, 80));
  QCOMPARE(dialog.FileName(), std::string());
}

void MainWindowTest::dialogKeepsLastEntryAndFile() {
  const QString path = WriteBitmap("kept.bmp", 10, 10);
  TOpenPictureDialog dialog;
  dialog.SetRunner([&](QFileDialog& shown) {
    // A filter other than the first, so that a dialog which simply starts at the first entry again
    // would be noticed.
    shown.selectNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
    shown.selectFile(path);
    return true;
  });
  QVERIFY(dialog.Execute());
  QCOMPARE(QString::fromStdString(dialog.FileName()), path);
  QCOMPARE(dialog.Filter(), QStringLiteral("Bitmaps (*.bmp)"));

  // The next opening starts at the kept entry and file; a cancel keeps them.
  QString selected_filter;
  QStringList selected_files;
  dialog.SetRunner([&](QFileDialog& shown) {
    selected_filter = shown.selectedNameFilter();
    selected_files = shown.selectedFiles();
    // Changed just before cancelling. The third opening below must start at Bitmaps again, which
    // proves that this choice was thrown away.
    shown.selectNameFilter(QStringLiteral("Icons (*.ico)"));
    return false;
  });
  QVERIFY(!dialog.Execute());
  QCOMPARE(selected_filter, QStringLiteral("Bitmaps (*.bmp)"));
  QCOMPARE(selected_files, QStringList{path});
  QCOMPARE(QString::fromStdString(dialog.FileName()), path);
  QCOMPARE(dialog.Filter(), QStringLiteral("Bitmaps (*.bmp)"));
  QVERIFY(!dialog.Execute());
  QCOMPARE(selected_filter, QStringLiteral("Bitmaps (*.bmp)"));
}

void MainWindowTest::dialogPreview() {
  QLabel preview;
  preview.setFixedSize(160, 160);
  // A wide picture scaled down to the label's width, its sides kept in proportion.
  ShowPreview(preview, WriteBitmap("wide.bmp", 320, 80, [](int x, int) {
                return x < 160 ? qRgb(200, 30, 90) : qRgb(10, 220, 40);
              }));
  QCOMPARE(preview.pixmap().size(), QSize(160, 40));
  const QImage thumbnail = preview.pixmap().toImage();
  // Both probes keep well away from column 80, where the halves meet and scaling may mix the two
  // colours.
  QCOMPARE(thumbnail.pixel(10, 20), qRgb(200, 30, 90));
  QCOMPARE(thumbnail.pixel(150, 20), qRgb(10, 220, 40));

  // Whatever does not load shows nothing, and nothing escapes.
  const QString png = folder_.filePath("preview.png");
  QFile file(png);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  // A thumbnail is still showing at this point, so the empty pixmap proves that the old one is
  // taken away and not left standing beside a file it does not belong to.
  ShowPreview(preview, png);
  QVERIFY(preview.pixmap().isNull());
  ShowPreview(preview, folder_.filePath("missing.bmp"));
  QVERIFY(preview.pixmap().isNull());
  ShowPreview(preview, folder_.path());
  QVERIFY(preview.pixmap().isNull());
  // A preview that cannot be loaded is silent; a box for each unreadable file in the list would
  // get in the way of choosing.
  QCOMPARE(errors_, std::vector<std::string>{});
}

// A metafile's thumbnail is drawn at the thumbnail's size, its sides in proportion.
void MainWindowTest::dialogPreviewDrawsAMetafileAtItsSize() {
  WmfWriter writer(true, {0, 0, 640, 160}, 96);
  // The halves meet at 320 of 640, which a thumbnail a quarter of the size puts at column 80.
  writer.FillRectangle({0, 0, 320, 160}, RGB(200, 30, 90));
  writer.FillRectangle({320, 0, 640, 160}, RGB(10, 220, 40));
  QLabel preview;
  preview.setFixedSize(160, 160);
  ShowPreview(preview, QString::fromStdString(WriteSampleFile(folder_, "wide.wmf", writer.Finish())));
  QCOMPARE(preview.pixmap().size(), QSize(160, 40));
  const QImage thumbnail = preview.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  // The probes at columns 78 and 82 sit two pixels either side of the border, closer than the
  // bitmap test dares, since here the shapes are drawn at the final size. qRgb is opaque, so the
  // alpha has to be 255 as well.
  QCOMPARE(thumbnail.pixel(10, 20), qRgb(200, 30, 90));
  QCOMPARE(thumbnail.pixel(78, 39), qRgb(200, 30, 90));
  QCOMPARE(thumbnail.pixel(82, 0), qRgb(10, 220, 40));
  QCOMPARE(thumbnail.pixel(159, 39), qRgb(10, 220, 40));
  QCOMPARE(errors_, std::vector<std::string>{});
}

void MainWindowTest::dialogPreviewShowsTheFileItOpensWith() {
  // The two files differ in colour and in proportion, so the preview tells them apart twice: 80 x
  // 40 becomes 160 x 80, and 20 x 40 becomes 80 x 160.
  const QString confirmed = WriteBitmap("confirmed.bmp", 80, 40, [](int, int) { return qRgb(250, 10, 10); });
  const QString dropped = WriteBitmap("dropped.bmp", 20, 40, [](int, int) { return qRgb(10, 10, 250); });
  TOpenPictureDialog dialog;
  QImage shown_preview;
  QString answer;
  dialog.SetRunner([&](QFileDialog& shown) {
    auto* preview = shown.findChild<QLabel*>(QStringLiteral("Preview"));
    // Read before the runner selects anything, so it is what the dialog shows by itself on
    // opening.
    shown_preview = preview != nullptr ? preview->pixmap().toImage() : QImage();
    if (answer.isEmpty()) return false;
    shown.selectFile(answer);
    return true;
  });
  // The first opening has no file and shows none.
  answer = confirmed;
  QVERIFY(dialog.Execute());
  QVERIFY(shown_preview.isNull());
  // After a confirmed opening, and after a drop, the next opening shows that file.
  answer.clear();
  // An empty answer cancels, so the kept file does not change while its preview is looked at.
  QVERIFY(!dialog.Execute());
  QCOMPARE(shown_preview.size(), QSize(160, 80));
  QCOMPARE(shown_preview.pixel(80, 40), qRgb(250, 10, 10));
  dialog.SetFileName(dropped);
  QVERIFY(!dialog.Execute());
  QCOMPARE(shown_preview.size(), QSize(80, 160));
  QCOMPARE(shown_preview.pixel(40, 80), qRgb(10, 10, 250));
  // A file gone since shows nothing.
  QVERIFY(QFile::remove(dropped));
  // The dialog still keeps the name of the deleted file. Opening with it must neither fail nor
  // bring back the earlier thumbnail.
  QVERIFY(!dialog.Execute());
  QVERIFY(shown_preview.isNull());
}

void MainWindowTest::dialogReadsAndKeepsNoSettings() {
  const QString planted = folder_.filePath("planted");
  const QString picture = WriteBitmap("settings.bmp", 8, 8);
  TOpenPictureDialog dialog;
  struct Seen {
    QFileDialog::ViewMode view;
    QString directory;
    QStringList history;
    QList<QUrl> sidebar;
  };
  std::vector<Seen> seen;
  dialog.SetRunner([&](QFileDialog& shown) {
    // Recorded before the runner changes anything, so each entry is the state in which the dialog
    // opened.
    seen.push_back({shown.viewMode(), shown.directory().absolutePath(), shown.history(), shown.sidebarUrls()});
    // Leaves a trace on purpose: if the dialog saved its view, the second opening would start as
    // List and fail the check for Detail.
    shown.setViewMode(QFileDialog::List);
    shown.selectFile(picture);
    return true;
  });
  // Two openings: the first would restore what an earlier run saved, the second what
  // the first saved.
  QVERIFY(dialog.Execute());
  QVERIFY(dialog.Execute());
  QCOMPARE(seen.size(), std::size_t{2});
  for (const Seen& opening : seen) {
    QCOMPARE(opening.view, QFileDialog::Detail);
    QVERIFY(opening.directory != planted);
    QVERIFY(!opening.history.contains(planted));
    QVERIFY(!opening.sidebar.contains(QUrl::fromLocalFile(planted)));
  }
  // The run's own memory stays: the second opening started at the first one's file.
  QCOMPARE(seen[1].directory, folder_.path());
  QCOMPARE(QString::fromStdString(dialog.FileName()), picture);
  // The config folder holds what it held, byte for byte, and nothing more.
  QCOMPARE(FolderEntries(config_.path().toStdString()), std::vector<std::string>{"QtProject.conf"});
  const QByteArray expected = PlantedDialogSettings(planted);
  QCOMPARE(FileBytes(config_.filePath("QtProject.conf").toStdString()),
           std::vector<unsigned char>(expected.begin(), expected.end()));
}

void MainWindowTest::imagePaintsUnscaledAndClipped() {
  TImage image;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(40, 30);
  PixelBuffer& pixels = bitmap->MutablePixels();
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const QRgb rgb = PatternRgb(x, y);
      uint8_t* pixel = pixels.Row(y) + x * 3;
      pixel[0] = static_cast<uint8_t>(qBlue(rgb));
      pixel[1] = static_cast<uint8_t>(qGreen(rgb));
      pixel[2] = static_cast<uint8_t>(qRed(rgb));
    }
  }
  // The picture takes ownership, so the `pixels` reference must not be used to draw from here on.
  image.Picture().SetGraphic(std::move(bitmap));
  image.resize(25, 20);  // AutoSize off: keeps its size and shows the top left
  image.PictureChanged();
  QCOMPARE(image.size(), QSize(25, 20));
  const QImage shown = image.grab().toImage();
  QCOMPARE(shown.size(), QSize(25, 20));
  for (int y = 0; y < 20; ++y) {
    // Compared one to one from the corner: a picture of 40 x 30 squeezed into 25 x 20 would skip
    // columns and fail within the first row.
    for (int x = 0; x < 25; ++x) QCOMPARE(shown.pixel(x, y), PatternRgb(x, y));
  }
  // Switching it on is enough to take over the picture's size; no further PictureChanged is
  // needed.
  image.SetAutoSize(true);
  QCOMPARE(image.size(), QSize(40, 30));
}

void MainWindowTest::imageBlendsAlphaOverWindowColour() {
  auto pixels = PixelBuffer::Allocate(3, 1);
  uint8_t* row = pixels->Row(0);
  // Opaque red, transparent green, half-transparent white.
  const uint8_t bgr[] = {0, 0, 255, 0, 255, 0, 255, 255, 255};
  std::copy(std::begin(bgr), std::end(bgr), row);
  // One byte of alpha per pixel, kept apart from the colour bytes: 255 hides the ground, 0 lets it
  // through, 128 mixes about half and half.
  pixels->alpha = {255, 0, 128};
  TImage image;
  image.SetAutoSize(true);
  image.Picture().SetGraphic(std::make_unique<AlphaGraphic>(pixels));
  image.PictureChanged();
  QCOMPARE(image.size(), QSize(3, 1));
  const QColor window = image.palette().color(QPalette::Window);
  const QImage shown = image.grab().toImage();
  QCOMPARE(shown.pixel(0, 0), qRgb(255, 0, 0));
  // The transparent pixel's green must leave no trace; a painter that ignored the alpha would show
  // it here.
  QCOMPARE(shown.pixel(1, 0), window.rgb());
  const QColor half = shown.pixelColor(2, 0);
  // What white at alpha 128 makes of a ground level: 240 gives 240 + 15 * 128 / 255 = 247. The
  // checks allow one level either way because a painter may round where this truncates.
  const auto blend = [](int over) { return over + (255 - over) * 128 / 255; };
  QVERIFY(qAbs(half.red() - blend(window.red())) <= 1);
  QVERIFY(qAbs(half.blue() - blend(window.blue())) <= 1);
}

void MainWindowTest::acceptanceShowsResultWindow_data() {
  QTest::addColumn<bool>("picture");
  QTest::addColumn<QString>("columns");
  QTest::addColumn<QString>("rows");
  QTest::addColumn<int>("messageMode");
  QTest::addColumn<int>("messageIcon");
  QTest::addColumn<int>("fragmentCount");
  // The mode is 1 for the three refusals and 0 for success. The icon alone does not tell them
  // apart, since 2 stands both in the row that cannot be divided and in the successful one.
  QTest::newRow("no picture") << false << "5" << "5" << 1 << 0 << 0;
  QTest::newRow("no grid") << true << "1" << "5" << 1 << 1 << 0;
  // 100 pixels do not split into 7 columns: 7 * 14 = 98 leaves 2 over.
  QTest::newRow("not divisible") << true << "7" << "5" << 1 << 2 << 0;
  // 100 / 5 = 20 and 50 / 5 = 10 come out whole, so 5 * 5 = 25 fragments are cut.
  QTest::newRow("5 x 5 grid") << true << "5" << "5" << 0 << 2 << 25;
}

void MainWindowTest::acceptanceShowsResultWindow() {
  QFETCH(bool, picture);
  QFETCH(QString, columns);
  QFETCH(QString, rows);
  QFETCH(int, messageMode);
  QFETCH(int, messageIcon);
  QFETCH(int, fragmentCount);
  if (picture) Open(WriteBitmap("accept.bmp", 100, 50));
  form_->Edit1()->setText(columns);
  form_->Edit2()->setText(rows);
  // Checked beforehand, so that the visible window afterwards is the work of the click.
  QVERIFY(!setkaForm->isVisible());
  QTest::mouseClick(form_->OkButton(), Qt::LeftButton);
  QCOMPARE(errors_, std::vector<std::string>{});
  // Expected in the refused rows as well: the result window opens there too, with a message mode
  // and no fragments.
  QVERIFY(setkaForm->isVisible());
  QCOMPARE(form_->State().MessageMode, messageMode);
  QCOMPARE(form_->State().MessageIcon, messageIcon);
  QCOMPARE(form_->State().FragmentCount, fragmentCount);
  QCOMPARE(static_cast<int>(setkaForm->Fragments().Fragments.size()), fragmentCount);
}

void MainWindowTest::acceptanceErrorsShowTheErrorBox_data() {
  QTest::addColumn<QString>("columns");
  QTest::addColumn<QString>("message");
  QTest::newRow("pasted letters") << "ab" << "'ab' is not a valid integer value.";
  // 00 is not the lone zero that a key release turns into 1, so it reaches the division as zero.
  QTest::newRow("00 divides by zero") << "00" << "Floating point division by zero.";
}

void MainWindowTest::acceptanceErrorsShowTheErrorBox() {
  QFETCH(QString, columns);
  QFETCH(QString, message);
  Open(WriteBitmap("refused.bmp", 100, 50));
  // Setting the text directly goes past the key filter, as pasting does, which is how such values
  // get into the field.
  form_->Edit1()->setText(columns);
  QTest::mouseClick(form_->OkButton(), Qt::LeftButton);
  QCOMPARE(errors_, std::vector<std::string>{message.toStdString()});
  // In contrast to the refusals in acceptanceShowsResultWindow, an error stops the acceptance
  // before the result window is shown.
  QVERIFY(!setkaForm->isVisible());
  QCOMPARE(form_->State().MessageIcon, 2);
  QCOMPARE(form_->State().FragmentCount, 0);
  // The window stays usable.
  form_->Edit1()->setText(QStringLiteral("5"));
  QTest::mouseClick(form_->OkButton(), Qt::LeftButton);
  // The full count shows that the failed attempt left nothing behind that blocks the next one.
  QCOMPARE(form_->State().FragmentCount, 25);
}

void MainWindowTest::exitButtonEndsTheApplication() {
  Open(WriteBitmap("exit.bmp", 100, 50));
  QTest::mouseClick(form_->OkButton(), Qt::LeftButton);
  QVERIFY(setkaForm->isVisible());
  // Makes sure there are fragments before the exit; the same count afterwards would otherwise say
  // nothing about whether they were released.
  QCOMPARE(setkaForm->Fragments().Fragments.size(), std::size_t{25});
  QVERIFY(!Application().Terminated());

  QTest::mouseClick(form_->Button1(), Qt::LeftButton);
  QVERIFY(!form_->isVisible());
  // Leaving is recorded in the application object and the test process itself runs on, which is
  // why the checks after the click still happen.
  QVERIFY(Application().Terminated());
  QVERIFY(!setkaForm->isVisible());
  // The result window went away without its close handler, which would have released
  // the fragments.
  QCOMPARE(setkaForm->Fragments().Fragments.size(), std::size_t{25});
  QCOMPARE(errors_, std::vector<std::string>{});
}

// Supplies a main function that creates the QApplication and runs the slots. The moc file has to
// be included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
