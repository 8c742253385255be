#include "ui/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include "platform/base/error_message.h"
#include "ui/texts.h"
#include "ui/unit1.h"

namespace mosaic {

namespace {

std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

}  // namespace

void SetErrorBoxSink(std::function<void(const std::string&)> sink) { Sink() = std::move(sink); }

void ShowErrorBox(const std::string& message) {
  const std::string text = ErrorBoxText(message);
  if (Sink()) {
    Sink()(text);
    return;
  }
  // The box stands over the active window; before any window is active (a picture of
  // the command line, opened while the main window comes up) over the main window.
  QWidget* owner = QApplication::activeWindow();
  if (owner == nullptr && Form1 != nullptr && Form1->isVisible()) owner = Form1;
  // Plain text: a message naming a file such as "<b>.bmp" must show the name as it is,
  // not as markup.
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kErrorBoxTitle.data(), kErrorBoxTitle.size()),
                  QString::fromStdString(text),
                  QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  // It takes the keyboard once shown, so that Return or Space closes it.
  QTimer::singleShot(0, &box, [&box] { box.activateWindow(); });
  box.exec();
}

}  // namespace mosaic
