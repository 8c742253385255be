#include "ui/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "platform/base/error_message.h"
#include "ui/texts.h"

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
  // Plain text: a message naming a file such as "<b>.bmp" must show the name as it is,
  // not as markup.
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kErrorBoxTitle.data(), kErrorBoxTitle.size()),
                  QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace mosaic
