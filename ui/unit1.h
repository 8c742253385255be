// Unit1: the main window Form1. It opens a picture and shows it with its size, takes
// the grid as two number fields that accept only digits, and starts the acceptance of
// the grid from "принять". Closing it ends the application.
#pragma once

#include <QLabel>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "core/mosaic_state.h"
#include "core/window_ports.h"
#include "ui/cutting_progress.h"
#include "ui/image_control.h"
#include "ui/open_dialog.h"
#include "ui/window_frame.h"

class QFrame;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStatusBar;

namespace Ui {
class TForm1;
}

namespace mosaic {

class TForm1 : public QWidget, public MainWindowPort {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  MosaicState& State() { return state_; }
  TImage* Image1();
  TOpenPictureDialog& OpenPictureDialog1() { return open_picture_dialog1_; }
  // The one panel of StatusBar1.
  QString StatusText() const { return status_panel_->text(); }
  // The progress of a cutting, at the right of StatusBar1.
  CuttingProgress& Progress() { return *progress_; }

  // Controls of the design, for the tests that drive and inspect the window.
  QScrollArea* ScrollBox1();
  QFrame* Panel1();
  QLabel* Label1();
  QLabel* Label2();
  QPushButton* openButton();
  QLineEdit* Edit1();
  QLineEdit* Edit2();
  QPushButton* OkButton();
  QPushButton* Button1();
  QStatusBar* StatusBar1();

  // MainWindowPort
  std::string ColumnsText() const override;
  std::string RowsText() const override;
  const TPicture& Picture() const override;

  // The event handlers of the design.
  void openButtonClick();
  // Opens the picture file `path` (named as the file system names it) as the open
  // button does once its dialog has given the file.
  void OpenPictureFile(const std::string& path);
  // Opens `path` as if it had been confirmed in the open dialog, whose next opening
  // then starts at it; an error shows the error box (the picture given on the command
  // line).
  void OpenGivenFile(const std::string& path);
  // A drop on the window: opens the one picture file dropped; refuses anything else.
  void FormDropFiles(const std::optional<std::string>& file);
  // Returns true when the key is to be discarded before the field sees it.
  bool Edit1KeyPress(const QKeyEvent& key) const;
  bool Edit2KeyPress(const QKeyEvent& key) const;
  void Edit1KeyUp();
  void Edit2KeyUp();
  void OkButtonClick();
  void Button1Click();
  void FormResize();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Puts Image1 in the middle of ScrollBox1, or at 0 on a side where the picture is
  // larger than the scroll box.
  void CentrePicture();
  // Makes the scrolled area just large enough to hold Image1 where it stands.
  void UpdateScrollArea();
  void SetStatusText(const QString& text);
  // Gives the controls their accessible names and descriptions.
  void NameControls();
  // OpenPictureFile for a file the user chose outside the dialog: the dialog keeps it.
  void OpenChosenFile(const std::string& path);

  std::unique_ptr<Ui::TForm1> ui_;
  MosaicState state_;
  TOpenPictureDialog open_picture_dialog1_;
  QLabel* status_panel_;
  std::unique_ptr<CuttingProgress> progress_;
  FrameWatch* frame_watch_;  // a child of the window
  // The file the drag now over the window carries, as judged while it entered and moved.
  std::optional<std::string> dragged_file_;
};

extern TForm1* Form1;

}  // namespace mosaic
