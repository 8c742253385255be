// The result window setkaForm: either a short message under a face picture, or the
// preview of the cut picture with the buttons that write or drop the fragments. Every
// acceptance in the main window rebuilds it in one of the two modes (FormShow).
//
// The window also plays the part of the desktop platform for the acceptance: the
// placement rule (Position), Show, and closing, which hides the window and runs
// FormClose.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "core/fragments.h"
#include "core/window_ports.h"
#include "ui/cutting_progress.h"
#include "ui/image_list.h"
#include "ui/window_frame.h"

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;

namespace Ui {
class TsetkaForm;
}

namespace mosaic {

class TImage;

class TsetkaForm : public QWidget, public ResultWindowPort {
  Q_OBJECT

 public:
  explicit TsetkaForm(QWidget* parent = nullptr);
  ~TsetkaForm() override;

  FragmentList& Fragments() { return fragments_; }
  const TImageList& ImageList1() const { return image_list1_; }
  // Label1's caption as it was given (carriage returns kept).
  const std::string& MessageText() const { return message_text_; }

  // Controls of the design, for the tests that drive and inspect the window.
  QLabel* Label1();
  QFrame* Panel1();
  QGroupBox* GroupBox1();
  QPushButton* Button1();
  QPushButton* Button2();
  QPushButton* Button3();
  QScrollArea* ScrollBox1();
  TImage* Image1();
  QStatusBar* StatusBar1();
  QLabel* StatusPanel();  // the one panel of StatusBar1

  // ResultWindowPort
  void SetMessageText(const std::string& text) override;
  void SetLayout(TResultLayout layout) override;
  TPosition Position() const override { return position_; }
  void SetPosition(TPosition position) override;
  void Show() override;
  bool Visible() const override;
  bool Cutting() const override { return fragments_.Cutting; }
  void SetStatusText(const std::string& text) override;
  std::string StatusText() const override;
  void LoadPreviewFromFile(const std::string& path) override;
  // In this window's status bar and in the main window's, which is the one on the
  // screen while a first cutting runs (this window appears after it).
  void ShowProgress(int32_t done, int32_t total) override;
  void HideProgress() override;

  // The event handlers of the design.
  void FormShow();
  void FormResize();
  void FormClose();
  void Button1Click();
  void Button2Click();
  void Button3Click();

 protected:
  // A double-click on the status text after a split opens the folder it names.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Draws the face picture; paints, so it runs only inside paintEvent.
  void FormPaint();
  // Shows the hidden window: FormShow first, then the placement rule, then the screen.
  void ShowWindow();
  // Takes a window on the screen down and brings it back rebuilt.
  void Recreate();
  void ApplyPosition();
  void SetWindowSize(int outer_width, int outer_height);
  // Runs FormResize once per new size. Qt holds back the resize events of a hidden
  // window until it is shown; the size FormShow sets must be handled at once, before
  // FormShow goes on, so a size change is handled here whichever way it comes.
  void SizeChanged();
  // Lays the status bar along the bottom, Panel1 along the right and ScrollBox1 over
  // the rest (all of it while Panel1 is hidden).
  void AlignControls();
  // Places Image1 in ScrollBox1 for its picture: left (top) 0 when the picture is
  // wider (taller) than the scroll box's outer size, else centred in `room`.
  void CentrePreview(QSize room);
  QSize ScrollBoxOuterSize() const;

  std::unique_ptr<Ui::TsetkaForm> ui_;
  FragmentList fragments_;
  std::unique_ptr<CuttingProgress> progress_;
  TImageList image_list1_;
  FrameWatch* frame_watch_;  // a child of the window
  TPosition position_ = TPosition::poScreenCenter;
  std::string message_text_;
  std::string split_folder_;    // the folder the status text names after a split; "" else
  QSize handled_size_;          // the size FormResize last ran for
  bool showing_ = false;        // FormShow of a showing is running
  bool show_cancelled_ = false; // the window was closed while FormShow ran
};

extern TsetkaForm* setkaForm;

}  // namespace mosaic
