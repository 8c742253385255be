// After a split, a double-click on the result window's status text opens the folder it
// names, through the desktop's opener: this program's PATH holds only the folder
// opener/ beside it, where each test puts the xdg-open it needs (one that records its
// arguments and ends with a given status), or none. The text stays as it is. Before a
// split, after a new acceptance and for a single click nothing is started; an opener
// that is missing or ends with an error gives the error box, and the opener is reaped
// once it has ended.
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QtTest>
#include <cerrno>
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
QString OpenerFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/opener/"); }
QString OpenedRecord() { return OpenerFolder() + QStringLiteral("opened"); }

// No opener at all.
constexpr int kNoOpener = -1;

// Puts an xdg-open into opener/ that appends each argument as a line to the record and
// ends with `status`; none for kNoOpener.
void InstallOpener(int status) {
  QDir(OpenerFolder()).removeRecursively();
  QVERIFY(QDir().mkpath(OpenerFolder()));
  if (status == kNoOpener) return;
  QFile script(OpenerFolder() + QStringLiteral("xdg-open"));
  QVERIFY(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + QFile::encodeName(OpenedRecord()) + "'\nexit " +
               QByteArray::number(status) + "\n");
  script.close();
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// True while this process has a child that has not been reaped, without reaping it.
bool HasChild() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

QByteArray Recorded() {
  QFile record(OpenedRecord());
  return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
}

enum class Before { Nothing, Split, SplitThenAccept };
enum class Gesture { DoubleClick, Click };

}  // namespace

Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(Gesture)

class StatusFolderTest : public QObject {
  Q_OBJECT

 private:
  WindowTestRun run_;

 private slots:
  void initTestCase() {
    InitResources();
    QCOMPARE(qEnvironmentVariable("PATH"), QDir::cleanPath(OpenerFolder()));
  }

  void init() {
    QDir(MozFolder()).removeRecursively();
    run_.Start();
  }

  void cleanup() {
    run_.Finish();
    QDir(MozFolder()).removeRecursively();
    QDir(OpenerFolder()).removeRecursively();
  }

  void gestureOnStatusText_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<int>("opener");  // its exit status, or kNoOpener
    QTest::addColumn<bool>("starts");
    QTest::addColumn<QString>("reason");  // why the error box says no file manager took it

    QTest::newRow("double-click after a split") << Before::Split << Gesture::DoubleClick << 0 << true << QString();
    QTest::newRow("click after a split") << Before::Split << Gesture::Click << 0 << false << QString();
    QTest::newRow("double-click before a split") << Before::Nothing << Gesture::DoubleClick << 0 << false << QString();
    QTest::newRow("double-click after a new acceptance")
        << Before::SplitThenAccept << Gesture::DoubleClick << 0 << false << QString();
    QTest::newRow("double-click, the opener fails")
        << Before::Split << Gesture::DoubleClick << 3 << true
        << QStringLiteral("xdg-open ended with exit status 3");
    QTest::newRow("double-click, no opener")
        << Before::Split << Gesture::DoubleClick << kNoOpener << false
        << QStringLiteral("cannot start xdg-open: No such file or directory");
  }

  void gestureOnStatusText() {
    QFETCH(Before, before);
    QFETCH(Gesture, gesture);
    QFETCH(int, opener);
    QFETCH(bool, starts);
    QFETCH(QString, reason);
    InstallOpener(opener);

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
    QVERIFY(!HasChild());

    QLabel* text = setkaForm->StatusPanel();
    if (gesture == Gesture::DoubleClick) {
      QTest::mouseDClick(text, Qt::LeftButton);
    } else {
      QTest::mouseClick(text, Qt::LeftButton);
    }

    // The opener is started from the double-click itself, and reaped only later.
    QCOMPARE(HasChild(), starts);
    QCOMPARE(setkaForm->StatusText(), status);
    const std::vector<std::string> errors =
        reason.isEmpty() ? std::vector<std::string>{}
                         : std::vector<std::string>{"Cannot open folder " + MozFolder().toStdString() +
                                                    ": no file manager took it (" + reason.toStdString() + ")"};
    if (starts) {
      QTRY_VERIFY_WITH_TIMEOUT(!HasChild(), 20000);
      QCOMPARE(Recorded(), QUrl::fromLocalFile(MozFolder()).toEncoded() + "\n");
      QTRY_COMPARE_WITH_TIMEOUT(run_.Windows().Errors(), errors, 5000);
    } else {
      QCOMPARE(Recorded(), QByteArray());
      QCOMPARE(run_.Windows().Errors(), errors);
    }
  }
};

QTEST_MAIN(StatusFolderTest)
#include "status_folder_test.moc"
