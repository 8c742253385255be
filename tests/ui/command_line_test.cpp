// The command line `mosaic [FILE]`: the file made absolute against the working folder
// and kept byte for byte, "--" before a name that starts with "-", --help and
// --version, and the usage errors.
#include <QtTest>
#include <string>
#include <vector>

#include "ui/command_line.h"

using namespace mosaic;
using Action = CommandLine::Action;

// QtTest keeps column values by metatype, so both types are declared here for the addColumn() and
// QFETCH() calls below. The macro specialises a Qt template and has to stand at global scope,
// outside any namespace.
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(Action)

class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  void parse_data();
  void parse();
  void workingFolderIsTheProcesses();
};

// Arguments come without the program name, as the parser takes them. No column holds an error
// text, because parse() works out from the action whether there must be one.
void CommandLineTest::parse_data() {
  QTest::addColumn<std::vector<std::string>>("arguments");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<Action>("action");
  QTest::addColumn<QString>("file");  // "" for none
  QTest::addColumn<bool>("unknown_option");
  using Args = std::vector<std::string>;
  QTest::newRow("nothing") << Args{} << "/home/u" << Action::Run << "" << false;
  QTest::newRow("relative file") << Args{"pic.bmp"} << "/home/u" << Action::Run << "/home/u/pic.bmp" << false;
  // The working folder ends in "/" here and not in the row above, yet exactly one slash may join
  // it to the name.
  QTest::newRow("relative in a sub-folder") << Args{"a/b.jpg"} << "/home/u/" << Action::Run << "/home/u/a/b.jpg"
                                            << false;
  QTest::newRow("from the root folder") << Args{"pic.bmp"} << "/" << Action::Run << "/pic.bmp" << false;
  QTest::newRow("absolute file") << Args{"/tmp/pic.bmp"} << "/home/u" << Action::Run << "/tmp/pic.bmp" << false;
  QTest::newRow("a lone dash is a file") << Args{"-"} << "/w" << Action::Run << "/w/-" << false;
  QTest::newRow("dash name after --") << Args{"--", "-pic.bmp"} << "/w" << Action::Run << "/w/-pic.bmp" << false;
  // After "--" even the name of a real option is taken as a file.
  QTest::newRow("--help after -- is a file") << Args{"--", "--help"} << "/w" << Action::Run << "/w/--help" << false;
  QTest::newRow("help") << Args{"--help"} << "/w" << Action::Help << "" << false;
  // Help wins over a file already read, and the file is dropped from the result.
  QTest::newRow("help after a file") << Args{"pic.bmp", "--help"} << "/w" << Action::Help << "" << false;
  QTest::newRow("version") << Args{"--version"} << "/w" << Action::Version << "" << false;
  QTest::newRow("unknown option") << Args{"-x"} << "/w" << Action::UsageError << "" << true;
  QTest::newRow("unknown long option") << Args{"--grid=5"} << "/w" << Action::UsageError << "" << true;
  // Still a usage error, but unknown_option stays false: the flag tells a bad option apart from a
  // wrong number or form of files.
  QTest::newRow("two files") << Args{"a.bmp", "b.bmp"} << "/w" << Action::UsageError << "" << false;
  // Joined to the folder, an empty name would give "/w/", a folder and not a file, so it is
  // refused.
  QTest::newRow("empty name") << Args{""} << "/w" << Action::UsageError << "" << false;
}

void CommandLineTest::parse() {
  QFETCH(std::vector<std::string>, arguments);
  QFETCH(QString, folder);
  QFETCH(Action, action);
  QFETCH(QString, file);
  QFETCH(bool, unknown_option);
  const CommandLine line = ParseCommandLine(arguments, folder.toStdString());
  QCOMPARE(line.action, action);
  // An empty column stands for a missing value, so no row can expect a file that is present but
  // empty.
  QCOMPARE(line.file.has_value(), !file.isEmpty());
  if (line.file) QCOMPARE(QString::fromStdString(*line.file), file);
  // An error text must be there for a usage error and absent for each other action.
  QCOMPARE(line.error.empty(), action != Action::UsageError);
  QCOMPARE(line.unknown_option, unknown_option);
}

void CommandLineTest::workingFolderIsTheProcesses() {
  QCOMPARE(QString::fromStdString(WorkingFolder()), QDir::currentPath());
  // Bytes that are not UTF-8 and a folder name with spaces come through as they are.
  const std::string name = "caf\xe9 \xd0\xbf.bmp";
  const CommandLine line = ParseCommandLine({name}, "/a b");
  QVERIFY(line.file.has_value());
  // Compared as std::string: a QString would replace the lone byte E9, which is not valid UTF-8,
  // and hide a change to it.
  QCOMPARE(*line.file, "/a b/" + name);
}

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
