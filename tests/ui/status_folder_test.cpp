// After a split, a double-click on the result window's status text opens the folder it
// names, through the desktop's URL handler (replaced here by a recording opener); the
// text stays as it is. Before a split, after a new acceptance and for a single click
// nothing opens; an opener that takes no URL gives the error box.
#include <QDir>
#include <QtTest>
#include <string>
#include <vector>

#include "core/texts.h"
#include "support/test_pictures.h"
#include "support/window_pair.h"
#include "support/window_test_run.h"
#include "ui/folder_opener.h"

using namespace mosaic;

namespace {

QString MozFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/Moz/"); }

enum class Before { Nothing, Split, SplitThenAccept };
enum class Gesture { DoubleClick, Click };

}  // namespace

Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(Gesture)

class StatusFolderTest : public QObject {
  Q_OBJECT

 private:
  WindowTestRun run_;
  std::vector<QUrl> opened_;
  bool opener_takes_ = true;

 private slots:
  void initTestCase() { InitResources(); }

  void init() {
    QDir(MozFolder()).removeRecursively();
    opened_.clear();
    opener_takes_ = true;
    SetUrlOpener([this](const QUrl& url) {
      opened_.push_back(url);
      return opener_takes_;
    });
    run_.Start();
  }

  void cleanup() {
    run_.Finish();
    SetUrlOpener({});
    QDir(MozFolder()).removeRecursively();
  }

  void gestureOnStatusText_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<bool>("takes");
    QTest::addColumn<bool>("opens");

    QTest::newRow("double-click after a split") << Before::Split << Gesture::DoubleClick << true << true;
    QTest::newRow("click after a split") << Before::Split << Gesture::Click << true << false;
    QTest::newRow("double-click before a split") << Before::Nothing << Gesture::DoubleClick << true << false;
    QTest::newRow("double-click after a new acceptance")
        << Before::SplitThenAccept << Gesture::DoubleClick << true << false;
    QTest::newRow("double-click, no file manager") << Before::Split << Gesture::DoubleClick << false << true;
  }

  void gestureOnStatusText() {
    QFETCH(Before, before);
    QFETCH(Gesture, gesture);
    QFETCH(bool, takes);
    QFETCH(bool, opens);
    opener_takes_ = takes;

    const std::string picture = run_.Pictures().Path() + "/picture.bmp";
    PatternBitmap(64, 48)->SaveToFile(picture);
    WindowPair::Open(QString::fromStdString(picture));
    WindowPair::Accept(QStringLiteral("2"), QStringLiteral("2"));
    QVERIFY(setkaForm->isVisible());
    if (before != Before::Nothing) {
      WindowPair::Click(setkaForm->Button2());
      QCOMPARE(setkaForm->StatusText(), std::string(kSavedStatus) + MozFolder().toStdString());
      QVERIFY(QFileInfo::exists(MozFolder() + QStringLiteral("4.bmp")));
    }
    if (before == Before::SplitThenAccept) WindowPair::Accept(QStringLiteral("2"), QStringLiteral("2"));
    const std::string status = setkaForm->StatusText();

    QLabel* text = setkaForm->StatusPanel();
    if (gesture == Gesture::DoubleClick) {
      QTest::mouseDClick(text, Qt::LeftButton);
    } else {
      QTest::mouseClick(text, Qt::LeftButton);
    }

    const std::vector<QUrl> expected =
        opens ? std::vector<QUrl>{QUrl::fromLocalFile(MozFolder())} : std::vector<QUrl>{};
    QCOMPARE(opened_, expected);
    QCOMPARE(setkaForm->StatusText(), status);
    const std::vector<std::string> errors =
        opens && !takes ? std::vector<std::string>{"Cannot open folder " + MozFolder().toStdString() +
                                                   ": no file manager took it."}
                        : std::vector<std::string>{};
    QCOMPARE(run_.Windows().Errors(), errors);
  }
};

QTEST_MAIN(StatusFolderTest)
#include "status_folder_test.moc"
