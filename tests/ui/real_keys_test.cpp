// The grid fields' key filter with real key strokes on a real X display: the keys come
// through the X server with the texts the desktop gives them (Delete with U+007F, Tab
// with a tab, Ctrl+letters with control characters). Keys that type no character edit
// or move as in any line edit; typed characters other than digits and backspace are
// dropped; a lone "0" becomes "1" once the key is released.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "support/real_input.h"
#include "support/window_pair.h"
#include "ui/error_box.h"
#include "ui/setka_unit.h"
#include "ui/unit1.h"

using namespace mosaic;

class RealKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();

  void keys_data();
  void keys();
  void tabMovesTheFocus();

 private:
  std::vector<std::string> errors_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TsetkaForm> result_;
};

void RealKeysTest::initTestCase() {
  QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
  SetErrorBoxSink([this](const std::string& text) { errors_.push_back(text); });
  QVERIFY(MakeWindows(form_, result_));
  // The pointer rests on the window, and the window has the keyboard.
  QVERIFY(MovePointer(form_->mapToGlobal(QPoint(100, 100))));
  QVERIFY(FocusWindow(*form_));
}

void RealKeysTest::cleanupTestCase() {
  QCOMPARE(errors_, std::vector<std::string>{});
  DropWindows(form_, result_);
}

void RealKeysTest::keys_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<int>("cursor");
  QTest::addColumn<QString>("clipboard");
  // Each row starts with the cursor at the end of `before` and "77" on the clipboard.
  QTest::newRow("Delete after Left") << "123" << QStringList{"Left", "Delete"} << "12" << 2 << "77";
  QTest::newRow("Delete after Home") << "123" << QStringList{"Home", "Delete", "Delete"} << "3" << 0 << "77";
  QTest::newRow("Delete at the end") << "123" << QStringList{"Delete"} << "123" << 3 << "77";
  QTest::newRow("keypad Delete") << "123" << QStringList{"Home", "KP_Delete"} << "23" << 0 << "77";
  QTest::newRow("Shift+Delete cuts the selection")
      << "123" << QStringList{"shift+Home", "shift+Delete"} << "" << 0 << "123";
  QTest::newRow("BackSpace") << "123" << QStringList{"BackSpace"} << "12" << 2 << "77";
  QTest::newRow("BackSpace after Left") << "123" << QStringList{"Left", "BackSpace"} << "13" << 1 << "77";
  QTest::newRow("arrows move") << "123" << QStringList{"Left", "Left", "Right", "9"} << "1293" << 3 << "77";
  QTest::newRow("Home and End move") << "123" << QStringList{"Home", "4", "End", "5"} << "41235" << 5 << "77";
  QTest::newRow("digits") << "" << QStringList{"1", "0"} << "10" << 2 << "77";
  QTest::newRow("letters, signs and space dropped")
      << "12" << QStringList{"a", "X", "minus", "plus", "space", "period", "comma"} << "12" << 2 << "77";
  QTest::newRow("Cyrillic letter dropped") << "12" << QStringList{"Cyrillic_a"} << "12" << 2 << "77";
  QTest::newRow("Ctrl+V pastes nothing") << "12" << QStringList{"ctrl+v"} << "12" << 2 << "77";
  QTest::newRow("Ctrl+X cuts nothing") << "12" << QStringList{"ctrl+a", "ctrl+x"} << "12" << 2 << "77";
  QTest::newRow("Ctrl+C copies nothing") << "12" << QStringList{"shift+Home", "ctrl+c", "End"} << "12" << 2
                                         << "77";
  QTest::newRow("Shift+Insert pastes") << "12" << QStringList{"shift+Insert"} << "1277" << 4 << "77";
  QTest::newRow("Return and Escape type nothing") << "12" << QStringList{"Return", "Escape"} << "12" << 2 << "77";
  QTest::newRow("lone 0 becomes 1") << "" << QStringList{"0"} << "1" << 1 << "77";
  QTest::newRow("BackSpace to a lone 0") << "01" << QStringList{"BackSpace"} << "1" << 1 << "77";
  QTest::newRow("Delete to a lone 0") << "10" << QStringList{"Home", "Delete"} << "1" << 1 << "77";
  QTest::newRow("0 after 1 stays") << "1" << QStringList{"0"} << "10" << 2 << "77";
}

void RealKeysTest::keys() {
  QFETCH(QString, before);
  QFETCH(QStringList, keys);
  QFETCH(QString, expected);
  QFETCH(int, cursor);
  QFETCH(QString, clipboard);
  for (QLineEdit* edit : {form_->Edit1(), form_->Edit2()}) {
    QGuiApplication::clipboard()->setText(QStringLiteral("77"));
    edit->setText(before);
    edit->setFocus();
    edit->end(false);
    QVERIFY(StrokeKeys(keys));
    QCOMPARE(edit->text(), expected);
    QCOMPARE(edit->cursorPosition(), cursor);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(QApplication::focusWidget(), edit);
  }
}

void RealKeysTest::tabMovesTheFocus() {
  form_->Edit1()->setText(QStringLiteral("12"));
  form_->Edit2()->setText(QStringLiteral("34"));
  form_->Edit1()->setFocus();
  QVERIFY(StrokeKeys({"Tab"}));
  QCOMPARE(QApplication::focusWidget(), form_->Edit2());
  QVERIFY(StrokeKeys({"Tab"}));
  QCOMPARE(QApplication::focusWidget(), form_->Button1());
  QVERIFY(StrokeKeys({"shift+Tab", "shift+Tab"}));
  QCOMPARE(QApplication::focusWidget(), form_->Edit1());
  QCOMPARE(form_->Edit1()->text(), QStringLiteral("12"));
  QCOMPARE(form_->Edit2()->text(), QStringLiteral("34"));
}

QTEST_MAIN(RealKeysTest)
#include "real_keys_test.moc"
