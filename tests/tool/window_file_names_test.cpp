// Awkward names through the real windows and the real application object: the
// program copies itself into folders whose names hold Cyrillic letters, spaces, quotes,
// "#", "%", a leading "-", markup, or bytes that are not UTF-8, and runs the copies.
// Each copy opens a picture of such a name beside itself, checks the labels and the
// status bar, cuts it with the folder for temporary files pointed at another such
// folder, splits it into "Moz/" beside itself, and hands that folder to the desktop's
// opener (an xdg-open that records its arguments, alone on PATH) as a file URL that
// holds the folder's bytes. Names pass as bytes (argv and the environment), never
// through a shell.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/texts.h"
#include "platform/graphics/picture.h"
#include "platform/system/files.h"
#include "support/dialog_answer.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"
#include "support/window_pair.h"
#include "ui/application_object.h"

using namespace mosaic;

extern char** environ;

namespace {

// The folders the copies run from; the last holds bytes that are not UTF-8.
const char* const kExeFolders[] = {
    "-Мозаика \"№1\" 'x' #2 %s%n <b>",
    "\xff\xfe \xd0 #%20",
};
const char kPictureName[] = "картинка #1 %d \"q\" -x <i>.bmp";
const char kFolderVariable[] = "MOSAIC_TEST_EXE_FOLDER";
const char kOpenedVariable[] = "MOSAIC_TEST_OPENED";  // the file the opener records into

QString Decoded(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + "\n";
  return joined;
}

std::string EnvironmentEntry(const std::string& name, const std::string& value) { return name + "=" + value; }

// `path` with every byte but the unreserved characters of a URL and "/" as %XX.
std::string PercentEncoded(const std::string& path) {
  std::string encoded;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || std::strchr("-._~/", c) != nullptr) {
      encoded += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      encoded += escape;
    }
  }
  return encoded;
}

// The whole file, or "" when it is not there.
std::string FileText(const std::string& path) {
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Runs `exe` with the arguments of this run, `extra` added to the environment (in
// place of the variables of the same names); the exit status, or -1 when it could not
// be started.
int RunCopy(const std::string& exe, char** argv, const std::vector<std::string>& extra) {
  std::vector<std::string> entries = extra;
  const auto replaced = [&extra](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(extra.begin(), extra.end(), [name](const std::string& own) { return own.starts_with(name); });
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replaced(*entry)) entries.emplace_back(*entry);
  }
  std::vector<char*> env;
  for (std::string& entry : entries) env.push_back(entry.data());
  env.push_back(nullptr);
  std::vector<char*> args{const_cast<char*>(exe.c_str())};
  for (char** arg = argv + 1; *arg != nullptr; ++arg) args.push_back(*arg);
  args.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, exe.c_str(), nullptr, nullptr, args.data(), env.data()) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The parent run: one copy per awkward folder. Fails when a copy fails or leaves a
// temporary file behind.
int RunFromAwkwardFolders(char** argv) {
  int failures = 0;
  for (const char* name : kExeFolders) {
    const TempFolder root;
    const std::string folder = root.Path() + "/" + name + "/";
    const std::string tmp = root.Path() + "/" + name + " tmp";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(tmp);
    // Qt keeps its runtime files there when none is set; not in the checked folder.
    const std::string runtime = root.Path() + "/runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // The desktop's opener, the only program on PATH: records its arguments.
    const std::string opener = root.Path() + "/opener";
    std::filesystem::create_directory(opener);
    WriteTextFile(opener + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + opener + "/opened'\n");
    std::filesystem::permissions(opener + "/xdg-open", std::filesystem::perms::owner_all);
    const std::string exe = folder + "-mosaic test";
    std::filesystem::copy_file(std::filesystem::read_symlink("/proc/self/exe"), exe);
    const int status = RunCopy(exe, argv, {EnvironmentEntry(kFolderVariable, folder), EnvironmentEntry("TMPDIR", tmp),
                                             EnvironmentEntry("XDG_RUNTIME_DIR", runtime),
                                             EnvironmentEntry("PATH", opener),
                                             EnvironmentEntry(kOpenedVariable, opener + "/opened")});
    const bool tmp_empty = FolderEntries(tmp).empty();
    std::printf("%s: run from %s: exit status %d%s\n", status == 0 && tmp_empty ? "PASS" : "FAIL",
                folder.c_str(), status,
                tmp_empty ? "" : ", a temporary file was left behind");
    if (status != 0 || !tmp_empty) ++failures;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

class WindowFileNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    InitResources();
    folder_ = std::getenv(kFolderVariable);
    picture_ = folder_ + kPictureName;
    PatternBitmap(40, 20)->SaveToFile(picture_);
  }

  void executableFolderIsNamedAsItIs() {
    QCOMPARE(ExtractFilePath(Application().ExeName()), folder_);
  }

  void openingShowsTheNameAndTheSize() {
    const WindowPair pair;
    Open();
    QVERIFY2(pair.Errors().empty(), Joined(pair.Errors()).c_str());
    QCOMPARE(Form1->State().PictureFileName, picture_);
    QCOMPARE(Form1->State().PictureLoaded, 1);
    QCOMPARE(Form1->StatusText(), Decoded(picture_));
    // The name is shown as it is, "<i>" included, not read as markup.
    auto* panel = Form1->StatusBar1()->findChild<QLabel*>(QStringLiteral("StatusPanel"));
    QVERIFY(panel != nullptr);
    QCOMPARE(panel->textFormat(), Qt::PlainText);
    QCOMPARE(Form1->Label1()->text(), QString::fromUtf8("ширина: 40 pixel"));
    QCOMPARE(Form1->Label2()->text(), QString::fromUtf8("высота: 20 pixel"));
  }

  void splitWritesIntoMozBesideTheExecutable() {
    const WindowPair pair;
    Open();
    WindowPair::Accept(QStringLiteral("2"), QStringLiteral("2"));
    QVERIFY2(pair.Errors().empty(), Joined(pair.Errors()).c_str());
    // The preview came through the folder for temporary files, which is empty again.
    QCOMPARE(setkaForm->Image1()->Picture().Width(), 41);
    QCOMPARE(FolderEntries(std::getenv("TMPDIR")), std::vector<std::string>{});

    WindowPair::Click(setkaForm->Button2());
    QVERIFY2(pair.Errors().empty(), Joined(pair.Errors()).c_str());
    const std::string moz = folder_ + "Moz/";
    QCOMPARE(setkaForm->StatusPanel()->text(), Decoded(std::string(kSavedStatus) + moz));
    QCOMPARE(FolderEntries(moz), (std::vector<std::string>{"1.bmp", "2.bmp", "3.bmp", "4.bmp"}));
    for (int k = 0; k < 4; ++k) {
      TPicture fragment;
      fragment.LoadFromFile(moz + std::to_string(k + 1) + ".bmp");
      QVERIFY(fragment.Graphic() != nullptr);
      QCOMPARE(CompareWithPattern(*fragment.Graphic(), (k % 2) * 20, (k / 2) * 10, 20, 10), std::string());
    }

    // A double-click on the status text hands the folder to the opener as a file URL
    // percent-encoded byte by byte, which decodes to exactly the folder's bytes.
    QTest::mouseDClick(setkaForm->StatusPanel(), Qt::LeftButton);
    const std::string record = std::getenv(kOpenedVariable);
    QTRY_VERIFY_WITH_TIMEOUT(FileText(record).ends_with('\n'), 20000);
    const std::string url = FileText(record);
    QCOMPARE(url, "file://" + PercentEncoded(moz) + "\n");
    QCOMPARE(QByteArray::fromPercentEncoding(QByteArray::fromStdString(url.substr(7, url.size() - 8))).toStdString(),
             moz);
    QVERIFY2(pair.Errors().empty(), Joined(pair.Errors()).c_str());
  }

 private:
  // Opens the picture through the dialog, or, when its name cannot pass through text
  // (the dialog lists such files not at all), by dropping it on the main window.
  void Open() {
    const QString name = Decoded(picture_);
    if (QFile::encodeName(name).toStdString() == picture_) {
      Form1->OpenPictureDialog1().SetRunner([name](QFileDialog& dialog) { return PickFileInDialog(dialog, name); });
      WindowPair::Click(Form1->openButton());
      return;
    }
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(picture_).toPercentEncoding("/"))});
    // Qt hands the drop to the window that took the drag as it entered.
    QDragEnterEvent enter(Form1->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form1, &enter);
    QDropEvent drop(QPointF(Form1->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Form1, &drop);
    QCoreApplication::processEvents();
  }

  std::string folder_;
  std::string picture_;
};

int main(int argc, char** argv) {
  if (std::getenv(kFolderVariable) == nullptr) return RunFromAwkwardFolders(argv);
  QApplication app(argc, argv);
  WindowFileNamesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_file_names_test.moc"
