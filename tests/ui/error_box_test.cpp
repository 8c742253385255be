// The standard error box and the handler wrapper: every exception a handler throws
// ends as one box with its message, and nothing escapes into the event loop.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "ui/error_box.h"

using namespace mosaic;

class ErrorBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after each data row too, and also after a failed check. The sinks set below hold a
  // reference to a local vector, so none may outlive its test; the real-box tests also need the
  // sink empty.
  void cleanup() { SetErrorBoxSink({}); }

  void handlerErrorsBecomeOneBox_data() {
    QTest::addColumn<std::function<void()>>("handler");
    QTest::addColumn<QString>("shown");
    QTest::newRow("conversion error, full stop added")
        << std::function<void()>([] { throw EConvertError("'ab' is not a valid integer value"); })
        << "'ab' is not a valid integer value.";
    // The closing bracket already ends the message, so no full stop follows it, unlike in the row
    // above.
    QTest::newRow("ends in a bracket, kept")
        << std::function<void()>([] { throw EInvalidGraphic("Unknown picture file extension (.png)"); })
        << "Unknown picture file extension (.png)";
    QTest::newRow("standard exception")
        << std::function<void()>([] { throw std::out_of_range("Index out of range"); })
        << "Index out of range.";
    QTest::newRow("out of memory") << std::function<void()>([] { throw std::bad_alloc(); })
                                   << "Out of memory.";
    // An int has no what() to read, so a fixed text stands in.
    QTest::newRow("anything else") << std::function<void()>([] { throw 42; }) << "Unknown error.";
  }

  void handlerErrorsBecomeOneBox() {
    QFETCH(std::function<void()>, handler);
    QFETCH(QString, shown);
    std::vector<std::string> boxes;
    SetErrorBoxSink([&boxes](const std::string& text) { boxes.push_back(text); });
    RunHandler(handler);
    // Comparing the whole list checks the number of boxes as well as the text.
    QCOMPARE(boxes, std::vector<std::string>{shown.toStdString()});
  }

  void handlerWithoutErrorShowsNothing() {
    std::vector<std::string> boxes;
    SetErrorBoxSink([&boxes](const std::string& text) { boxes.push_back(text); });
    // Without this flag, a wrapper that never called its handler would pass too.
    bool ran = false;
    RunHandler([&ran] { ran = true; });
    QVERIFY(ran);
    QVERIFY(boxes.empty());
  }

  void realBoxIsModalCriticalWithOk() {
    // With no sink the real box opens; answer it from inside its own event loop.
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Must be queued before ShowErrorBox, which blocks until the box is closed; the timer then
    // fires inside the box's own event loop. The locals captured by reference are still alive at
    // that point.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = box->standardButtons();
      // Everything is read before the click, because the click closes the box and lets
      // ShowErrorBox return.
      box->button(QMessageBox::Ok)->click();
    });
    ShowErrorBox("Cannot load picture /tmp/x.bmp: truncated file");
    QCOMPARE(title, QStringLiteral("mosaic"));
    QCOMPARE(text, QStringLiteral("Cannot load picture /tmp/x.bmp: truncated file."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  void realBoxShowsFileNamesAsPlainText() {
    // A file may be named like markup; the box must show the name, not format it.
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      format = box->textFormat();
      text = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    // Read as rich text, this name would show a bold x and a bare ampersand.
    ShowErrorBox("Cannot read file /tmp/<b>x</b> &amp; y.bmp: No such file or directory");
    // This is the check that matters: text() returns the string as it was set, however it is
    // drawn. The variable starts as AutoText, so a box left at that default fails here.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(text, QStringLiteral("Cannot read file /tmp/<b>x</b> &amp; y.bmp: No such file or directory."));
  }
};

QTEST_MAIN(ErrorBoxTest)
#include "error_box_test.moc"
