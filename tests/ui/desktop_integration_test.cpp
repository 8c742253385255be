// The windows as a desktop user meets them, on Qt's offscreen platform (ctest runs this
// program with LANG=ru_RU.UTF-8): Qt's own texts in the user's language, what a screen
// reader is told of every control, the whole status texts as tooltips, the preview of
// a path typed into the open dialog, and grid fields that show four digits.
#include <QAccessible>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextDocument>
#include <QTranslator>
#include <QtTest>
#include <functional>
#include <set>

#include "support/line_edit_view.h"
#include "support/test_pictures.h"
#include "support/window_test_run.h"
#include "ui/accessible_names.h"
#include "ui/image_control.h"
#include "ui/qt_translations.h"
#include "ui/setka_unit.h"
#include "ui/unit1.h"

using namespace mosaic;

namespace {

// The accept and reject buttons of the open dialog as they read when it opens.
struct DialogButtons {
  // Stays empty when the dialog has no such button, so a comparison with the expected text fails
  // instead of crashing. The "&" that marks the shortcut letter is part of the text.
  QString open;
  QString cancel;
};

// The runner stands in for the user: it gets the dialog, reads its buttons and returns false
// without picking a file. It fills `buttons` while openButtonClick() is still running, so a
// translator under test must be installed before this call and stay installed until it returns.
DialogButtons OpenDialogButtons() {
  DialogButtons buttons;
  Form1->OpenPictureDialog1().SetRunner([&](QFileDialog& dialog) {
    if (auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
      if (QPushButton* open = box->button(QDialogButtonBox::Open)) buttons.open = open->text();
      if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) buttons.cancel = cancel->text();
    }
    return false;
  });
  Form1->openButtonClick();
  return buttons;
}

// An object without an accessible interface gives an empty string, which the callers' comparisons
// report as a failure.
QString AccessibleName(QObject* object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  return face != nullptr ? face->text(QAccessible::Name) : QString();
}

QString AccessibleDescription(QObject* object) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  return face != nullptr ? face->text(QAccessible::Description) : QString();
}

// The controls of a window's accessible tree a screen reader stops at, each with its
// name: every one but the bare containers Qt puts around a scroll box's contents.
void CollectControls(QAccessibleInterface* face, std::vector<std::pair<QAccessible::Role, QString>>& out) {
  for (int i = 0; i < face->childCount(); ++i) {
    QAccessibleInterface* child = face->child(i);
    if (child == nullptr) continue;
    static const std::set<QAccessible::Role> kControls = {
        QAccessible::PushButton, QAccessible::EditableText, QAccessible::StaticText, QAccessible::ScrollBar,
        QAccessible::StatusBar,  QAccessible::ProgressBar,  QAccessible::Grouping,   QAccessible::Graphic};
    if (kControls.count(child->role()) != 0) out.emplace_back(child->role(), child->text(QAccessible::Name));
    // Goes down whether or not the child was listed, so a control inside a skipped container is
    // still found.
    CollectControls(child, out);
  }
}

// Empty when every control of `window` has a name and no two have the same; else which
// do not.
QString NamesProblem(QWidget& window) {
  // The names seen are kept per call, so two windows may use the same name. For controls named
  // "A", "" and "A" the result has two parts: one control without a name and two named "A".
  std::vector<std::pair<QAccessible::Role, QString>> controls;
  CollectControls(QAccessible::queryAccessibleInterface(&window), controls);
  std::set<QString> seen;
  QStringList problems;
  for (const auto& [role, name] : controls) {
    if (name.isEmpty()) problems << QStringLiteral("a control of role %1 has no name").arg(role);
    // Nameless controls stay out of `seen`; otherwise a second one would also be reported as a
    // duplicate.
    if (!name.isEmpty() && !seen.insert(name).second) problems << QStringLiteral("two controls named %1").arg(name);
  }
  // Without a lower bound, an empty or broken accessible tree would pass with nothing checked.
  if (controls.size() < 6) problems << QStringLiteral("only %1 controls").arg(controls.size());
  return problems.join(QStringLiteral("; "));
}

// The plain text a tooltip shows.
QString ShownTip(const QWidget& widget) {
  // Qt tooltips choose between rich and plain text with the same mightBeRichText() test, so this
  // follows what the user sees. A tip holding "&lt;b&gt;" in markup comes back as "<b>", while an
  // unescaped "<b>" would vanish and make the comparison fail.
  QTextDocument document;
  if (Qt::mightBeRichText(widget.toolTip())) {
    document.setHtml(widget.toolTip());
  } else {
    document.setPlainText(widget.toolTip());
  }
  return document.toPlainText();
}

}  // namespace

// QtTest calls init() and cleanup() around each test function, and around each data row as well,
// so every case runs between its own Start() and Finish(). Tests rely on this:
// pictureAreaSaysItsSize() expects that no picture is open when it begins.
class DesktopIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { run_.Start(); }
  void cleanup() { run_.Finish(); }

  void qtSpeaksTheUsersLanguage();
  void qtTranslations_data();
  void qtTranslations();
  void windowsStayLeftToRight();

  void gridFieldsAreToldApart();
  void everyControlHasItsOwnName();
  void pictureAreaSaysItsSize();
  void previewSaysItsGrid();
  void fragmentCounts_data();
  void fragmentCounts();

  void statusTipsGiveTheWholeText_data();
  void statusTipsGiveTheWholeText();
  void splitStatusTipGivesTheWholeFolder();

  void typedPathPreviews_data();
  void typedPathPreviews();

  void gridFieldsShowFourDigits_data();
  void gridFieldsShowFourDigits();

 private:
  // Puts a pattern picture into the run's picture folder and returns its path as text for the
  // dialog. The path is turned into bytes with encodeName() because SaveToFile() takes a byte
  // string.
  QString WritePicture(const QString& name, int width, int height) {
    const QString path = QString::fromStdString(run_.Pictures().Path()) + QLatin1Char('/') + name;
    PatternBitmap(width, height)->SaveToFile(QFile::encodeName(path).toStdString());
    return path;
  }

  WindowTestRun run_;
};

void DesktopIntegrationTest::qtSpeaksTheUsersLanguage() {
  // The locale of the environment (LANG=ru_RU.UTF-8), as start-up uses it.
  QCOMPARE(QLocale().uiLanguages().value(0).left(2), QStringLiteral("ru"));
  // The caller has to remove and delete the translator this returns.
  QTranslator* translator = InstallQtTranslations();
  QVERIFY2(translator != nullptr, "Qt's Russian translation is missing (package qt6-translations-l10n)");
  const DialogButtons buttons = OpenDialogButtons();
  // Cleaned up before the comparisons: a failing QCOMPARE leaves the function at once, and the
  // translator would then stay installed for the tests that follow.
  QCoreApplication::removeTranslator(translator);
  delete translator;
  QCOMPARE(buttons.open, QString::fromUtf8("&Открыть"));
  QCOMPARE(buttons.cancel, QString::fromUtf8("Отмена"));
}

void DesktopIntegrationTest::qtTranslations_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("open");
  QTest::addColumn<QString>("cancel");
  QTest::newRow("Russian") << "ru_RU" << QString::fromUtf8("&Открыть") << QString::fromUtf8("Отмена");
  QTest::newRow("Ukrainian") << "uk_UA" << QString::fromUtf8("&Відкрити") << QString::fromUtf8("Скасувати");
  QTest::newRow("English") << "en_US" << "&Open"
                           << "Cancel";
}

// Passes the locale explicitly, so these rows do not depend on LANG as the test above does.
void DesktopIntegrationTest::qtTranslations() {
  QFETCH(QString, locale);
  QFETCH(QString, open);
  QFETCH(QString, cancel);
  QTranslator* translator = InstallQtTranslations(QLocale(locale));
  const DialogButtons buttons = OpenDialogButtons();
  // Null is accepted, since English is the language of Qt's source texts and needs no translation.
  // A missing Russian or Ukrainian translation still fails below, on the button texts.
  if (translator != nullptr) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
  QCOMPARE(buttons.open, open);
  QCOMPARE(buttons.cancel, cancel);
}

void DesktopIntegrationTest::windowsStayLeftToRight() {
  // Qt's Arabic translation says its language runs right to left.
  QTranslator* translator = InstallQtTranslations(QLocale(QStringLiteral("ar_EG")));
  QVERIFY(translator != nullptr);
  // Installing a translator posts language change events; they must be handled before the
  // direction and the position are read, or the test could pass too early.
  QCoreApplication::processEvents();
  const Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
  // Taken while the translator is still installed, as a mirrored window would show here as a
  // button that has moved to the other side.
  const QPoint exit = Form1->Button1()->pos();
  QCoreApplication::removeTranslator(translator);
  delete translator;
  QCOMPARE(direction, Qt::LeftToRight);
  QCOMPARE(exit, QPoint(24, 288));
}

void DesktopIntegrationTest::gridFieldsAreToldApart() {
  QCOMPARE(AccessibleName(Form1->Edit1()), QString::fromUtf8("Число столбцов сетки"));
  QCOMPARE(AccessibleName(Form1->Edit2()), QString::fromUtf8("Число строк сетки"));
  QCOMPARE(AccessibleDescription(Form1->Edit1()), QString::fromUtf8("Целое число от 1, только цифры"));
}

void DesktopIntegrationTest::everyControlHasItsOwnName() {
  // The grid must divide the picture, so that both windows show a picture when their controls are
  // checked: 500 x 400 cut 5 x 5 gives fragments of 100 x 80.
  WindowPair::Open(WritePicture("named.bmp", 500, 400));
  WindowPair::Accept("5", "5");
  QVERIFY(setkaForm->isVisible());
  // Compared with an empty string instead of tested for emptiness, so that a failure prints which
  // names are wrong.
  QCOMPARE(NamesProblem(*Form1), QString());
  QCOMPARE(NamesProblem(*setkaForm), QString());
  QCOMPARE(AccessibleName(Form1->StatusBar1()), QString::fromUtf8("Строка состояния"));
  QCOMPARE(AccessibleName(&Form1->Progress().Bar()), QString::fromUtf8("Разрезано фрагментов"));
  QCOMPARE(AccessibleName(Form1->ScrollBox1()->verticalScrollBar()), QString::fromUtf8("Прокрутка по вертикали"));
  QCOMPARE(AccessibleName(Form1->Image1()), QString::fromUtf8("Открытый рисунок"));
  QCOMPARE(AccessibleName(setkaForm->Image1()), QString::fromUtf8("Рисунок, разбитый на фрагменты"));
  QCOMPARE(run_.Windows().Errors(), std::vector<std::string>{});
}

void DesktopIntegrationTest::pictureAreaSaysItsSize() {
  // Has to come before the first Open(), while there is no picture.
  QCOMPARE(AccessibleName(Form1->ScrollBox1()), QString::fromUtf8("Рисунок не открыт"));
  WindowPair::Open(WritePicture("sized.bmp", 500, 400));
  QCOMPARE(AccessibleName(Form1->ScrollBox1()), QString::fromUtf8("Рисунок 500 × 400 pixels"));
  // A refused file leaves the picture, and what is said of it.
  const QString refused = WritePicture("refused.png", 8, 8);
  WindowPair::Open(refused);
  QCOMPARE(AccessibleName(Form1->ScrollBox1()), QString::fromUtf8("Рисунок 500 × 400 pixels"));
  // Exactly one error: the refusal was reported, and opening the first picture reported nothing.
  QCOMPARE(run_.Windows().Errors().size(), std::size_t{1});
}

void DesktopIntegrationTest::previewSaysItsGrid() {
  WindowPair::Open(WritePicture("grid.bmp", 120, 60));
  // 120 / 4 = 30 and 60 / 3 = 20, so this grid divides the picture.
  WindowPair::Accept("4", "3");
  QCOMPARE(AccessibleName(setkaForm->ScrollBox1()), QString::fromUtf8("Мозаика 4 × 3, 12 фрагментов"));
  // A grid that does not divide the picture: the message, and no mosaic.
  WindowPair::Accept("7", "3");
  QCOMPARE(AccessibleName(setkaForm->ScrollBox1()), QString::fromUtf8("Мозаика не готова"));
  // Goes from the message back to a mosaic, which shows that the name is renewed on each
  // acceptance.
  WindowPair::Accept("2", "3");
  QCOMPARE(AccessibleName(setkaForm->ScrollBox1()), QString::fromUtf8("Мозаика 2 × 3, 6 фрагментов"));
}

// The Russian noun follows the last digits: 1 takes "фрагмент", 2 to 4 take "фрагмента", the rest
// "фрагментов", but endings 11 to 14 always take "фрагментов". So 21 goes with 1 while 11 and 111
// do not, and 10002, ending in 02, goes with 2.
void DesktopIntegrationTest::fragmentCounts_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<QString>("text");
  for (const auto& [count, text] : std::vector<std::pair<int, const char*>>{
           {1, "1 фрагмент"},      {2, "2 фрагмента"},      {4, "4 фрагмента"},     {5, "5 фрагментов"},
           {11, "11 фрагментов"},  {12, "12 фрагментов"},   {14, "14 фрагментов"},  {21, "21 фрагмент"},
           {22, "22 фрагмента"},   {25, "25 фрагментов"},   {101, "101 фрагмент"},  {111, "111 фрагментов"},
           {112, "112 фрагментов"}, {1000, "1000 фрагментов"}, {10002, "10002 фрагмента"}}) {
    QTest::newRow(text) << count << QString::fromUtf8(text);
  }
}

void DesktopIntegrationTest::fragmentCounts() {
  QFETCH(int, count);
  QFETCH(QString, text);
  QCOMPARE(FragmentCountText(count), text);
}

void DesktopIntegrationTest::statusTipsGiveTheWholeText_data() {
  QTest::addColumn<QString>("name");
  // 124 characters with the extension, which still fits the usual limit of 255 bytes for a file
  // name.
  QTest::newRow("long") << QString(120, QLatin1Char('x')) + QStringLiteral(".bmp");
  // Holds both tags and a bare "&", so a tooltip that puts the name into markup unescaped would
  // lose part of it.
  QTest::newRow("markup") << QStringLiteral("<b>bold & <i>.bmp");
}

void DesktopIntegrationTest::statusTipsGiveTheWholeText() {
  QFETCH(QString, name);
  const QString path = WritePicture(name, 10, 10);
  WindowPair::Open(path);
  QCOMPARE(Form1->StatusText(), path);
  auto* panel = Form1->StatusBar1()->findChild<QLabel*>(QStringLiteral("StatusPanel"));
  QVERIFY(panel != nullptr);
  // The label's text and its tooltip are set apart from each other, so both are compared with the
  // path.
  QCOMPARE(ShownTip(*panel), path);
  // A screen reader gets the plain text, never the markup of the tooltip.
  QVERIFY(!AccessibleDescription(panel).contains(QStringLiteral("<p")));
}

void DesktopIntegrationTest::splitStatusTipGivesTheWholeFolder() {
  WindowPair::Open(WritePicture("split.bmp", 20, 10));
  WindowPair::Accept("2", "2");
  // Before the split the tip is the status text alone; the hint about the double-click appears
  // only once there is a folder to open.
  QCOMPARE(ShownTip(*setkaForm->StatusPanel()), QString::fromUtf8("Рисунок приготовлен для разбивки на фрагменты"));
  WindowPair::Click(setkaForm->Button2());
  QCOMPARE(run_.Windows().Errors(), std::vector<std::string>{});
  const QString status = setkaForm->StatusPanel()->text();
  const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Moz")) + QLatin1Char('/');
  // Only the end is compared, because words about the saving come before the folder. The fragments
  // go beside the test program, not beside the picture.
  QVERIFY2(status.endsWith(folder), qPrintable(status));
  QCOMPARE(ShownTip(*setkaForm->StatusPanel()), status + QString::fromUtf8("\nДвойной щелчок открывает папку"));
}

// An invalid QSize() means that no thumbnail is expected. The 200 x 100 picture is shown scaled by
// 0.8 with its proportions kept, which gives 160 x 80.
void DesktopIntegrationTest::typedPathPreviews_data() {
  QTest::addColumn<bool>("relative");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QSize>("thumbnail");
  QTest::newRow("whole path") << false << "typed.bmp" << QSize(160, 80);
  QTest::newRow("name in the folder shown") << true << "typed.bmp" << QSize(160, 80);
  QTest::newRow("not a picture") << false << "typed.txt" << QSize();
  // With an empty name the typed path is the picture folder itself, ending in "/".
  QTest::newRow("a folder") << false << "" << QSize();
}

void DesktopIntegrationTest::typedPathPreviews() {
  QFETCH(bool, relative);
  QFETCH(QString, name);
  QFETCH(QSize, thumbnail);
  const QString path = name.endsWith(QStringLiteral(".bmp")) ? WritePicture(name, 200, 100)
                                                              : QString::fromStdString(run_.Pictures().Path()) + '/' + name;
  // Opening for writing creates an empty file, and the temporary QFile closes it at once. The file
  // has to exist, so that the row tests a file that is not a picture and not a missing one.
  if (name.endsWith(QStringLiteral(".txt"))) QVERIFY(QFile(path).open(QIODevice::WriteOnly));
  // Neither a real size nor the invalid QSize(), which is (-1, -1). If the runner is never called
  // or does not find its widgets, this value stays and even the rows without a thumbnail fail.
  QSize shown(-2, -2);
  Form1->OpenPictureDialog1().SetRunner([&](QFileDialog& dialog) {
    // The row with a bare name needs this, as the dialog resolves such a name against the folder
    // it shows.
    dialog.setDirectory(QString::fromStdString(run_.Pictures().Path()));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* preview = dialog.findChild<QLabel*>(QStringLiteral("Preview"));
    if (edit == nullptr || preview == nullptr) return false;
    // Typed key by key, so the field sends the same edit signals as for a user; setText() would
    // not send textEdited().
    QTest::keyClicks(edit, relative ? name : path);
    // Read straight after the last key, with no wait, so the preview must already be up to date by
    // then.
    shown = preview->pixmap().isNull() ? QSize() : preview->pixmap().size();
    return false;
  });
  Form1->openButtonClick();
  QCOMPARE(shown, thumbnail);
}

// Digits can differ in width in some fonts, so several are tried, not just one number.
void DesktopIntegrationTest::gridFieldsShowFourDigits_data() {
  QTest::addColumn<QString>("text");
  for (const char* text : {"1200", "9999", "8888", "4444"}) QTest::newRow(text) << QString::fromLatin1(text);
}

void DesktopIntegrationTest::gridFieldsShowFourDigits() {
  QFETCH(QString, text);
  for (QLineEdit* field : {Form1->Edit1(), Form1->Edit2()}) {
    // Pins the size first, so that the digits cannot be made to fit by enlarging the field.
    QCOMPARE(field->size(), QSize(25, 21));
    field->setText(text);
    QVERIFY2(ShowsWholeText(*field), qPrintable(field->objectName()));
    // Five digits do not fit: the check can fail.
    field->setText(text + QLatin1Char('0'));
    // For "1200" this tries "12000" in the same 25 pixels.
    QVERIFY(!ShowsWholeText(*field));
  }
}

QTEST_MAIN(DesktopIntegrationTest)
#include "desktop_integration_test.moc"
