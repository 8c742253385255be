// The two real windows for the window tests, made as start-up makes them, with the
// error box replaced by a record of the texts it would show, and the driving a user
// does: opening a picture through the open dialog, typing the grid, pressing buttons.
#pragma once

#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "ui/error_box.h"
#include "ui/no_settings.h"
#include "ui/resources.h"
#include "ui/setka_unit.h"
#include "ui/unit1.h"

namespace mosaic {

// For the tests that keep the two windows themselves, made afresh for each test
// function: makes them, sets them as Form1 and setkaForm and shows the main window;
// true once it is on the screen.
inline bool MakeWindows(std::unique_ptr<TForm1>& form, std::unique_ptr<TsetkaForm>& result) {
  KeepNoSettings();
  form = std::make_unique<TForm1>();
  result = std::make_unique<TsetkaForm>();
  Form1 = form.get();
  setkaForm = result.get();
  form->show();
  return QTest::qWaitForWindowExposed(form.get());
}

// Clears Form1 and setkaForm, then destroys the result window and the main window.
inline void DropWindows(std::unique_ptr<TForm1>& form, std::unique_ptr<TsetkaForm>& result) {
  setkaForm = nullptr;
  Form1 = nullptr;
  result.reset();
  form.reset();
}

// The two windows made with MakeWindows for the lifetime of the object, with the error
// box's texts recorded. A main window that does not reach the screen fails the test.
class WindowPair {
 public:
  WindowPair() {
    SetErrorBoxSink([this](const std::string& text) { errors_.push_back(text); });
    KeepNoSettings();
    if (!MakeWindows(form_, result_)) QTest::qFail("the main window was not shown", __FILE__, __LINE__);
  }
  ~WindowPair() {
    DropWindows(form_, result_);
    SetErrorBoxSink({});
  }
  WindowPair(const WindowPair&) = delete;
  WindowPair& operator=(const WindowPair&) = delete;

  const std::vector<std::string>& Errors() const { return errors_; }

  // "Открыть", answering the dialog with `path`.
  static void Open(const QString& path) {
    Form1->OpenPictureDialog1().SetRunner([path](QFileDialog& dialog) {
      dialog.selectFile(path);
      return true;
    });
    QTest::mouseClick(Form1->openButton(), Qt::LeftButton);
  }

  // Types the grid (as pasted text, unfiltered) and presses "принять".
  static void Accept(const QString& columns, const QString& rows) {
    Form1->Edit1()->setText(columns);
    Form1->Edit2()->setText(rows);
    QTest::mouseClick(Form1->OkButton(), Qt::LeftButton);
  }

  static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

 private:
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TsetkaForm> result_;
  std::vector<std::string> errors_;
};

// The window as it is drawn now, children included.
inline QImage Shot(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace mosaic
