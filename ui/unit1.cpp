#include "ui/unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <utility>

#include "core/acceptance.h"
#include "core/picture_opening.h"
#include "platform/base/integer_text.h"
#include "platform/base/rounding.h"
#include "ui/accessible_names.h"
#include "ui/application_object.h"
#include "ui/design_font.h"
#include "ui/dropped_file.h"
#include "ui/error_box.h"
#include "ui/picture_centring.h"
#include "ui/resources.h"
#include "ui/setka_unit.h"
#include "ui/texts.h"
#include "ui/whole_text_tip.h"
#include "ui/window_frame.h"
#include "ui_unit1.h"

namespace mosaic {

TForm1* Form1 = nullptr;

namespace {

// Grid fields take only digits and backspace as typed characters, like a key-press
// handler that throws away every other character before the field gets it.
bool DiscardsTypedCharacter(const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers = key.modifiers();
  const bool control = (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier);
  // Delete types no character, with or without Shift or Ctrl; it edits as in any line
  // edit. (X11 gives it the text U+007F, which is no character typed.)
  if (key.key() == Qt::Key_Delete) return false;
  // Tab moves the focus before any character reaches the field.
  if (!control && (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)) return false;
  // With Ctrl a letter types a control character (Ctrl+C is 3, Ctrl+V 22) and backspace
  // types 127; none of them is a digit or backspace (8), so copy, paste and cut by Ctrl
  // do nothing. Keys that type nothing (arrows, Ctrl+Insert, Shift+Insert) pass.
  if (control) {
    return !key.text().isEmpty() || (key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) ||
           key.key() == Qt::Key_Backspace;
  }
  const QString text = key.text();
  if (text.isEmpty()) return false;
  if (text.size() != 1) return true;
  const QChar typed = text.front();
  return !(typed == u'\b' || (typed >= u'0' && typed <= u'9'));
}

// A field whose whole text is "0" gets "1": a grid of 0 columns or rows means nothing.
void ReplaceLoneZero(QLineEdit& field) {
  if (field.text() == QStringLiteral("0")) field.setText(QStringLiteral("1"));
}

void SetAutoSizedText(QLabel& label, const QString& text) {
  label.setText(text);
  label.adjustSize();
}

// Answers a drag over the window, so the cursor shows whether a drop will be taken:
// one picture file is taken as a copy (never as a move, after which the sender would
// delete its file); anything else is refused. Returns the file when it is taken.
std::optional<std::string> AnswerDrag(QDropEvent& event) {
  std::optional<std::string> file = DroppedPictureFile(*event.mimeData());
  if (file && (event.possibleActions() & Qt::CopyAction)) {
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return file;
  }
  event.ignore();
  return std::nullopt;
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      open_picture_dialog1_(this),
      frame_watch_(new FrameWatch(*this)) {
  ui_->setupUi(this);
  setFont(DesignFont());
  setWindowIcon(ApplicationIcon());
  SetOuterSize(*this, 615, 375);

  ui_->Image1->SetAutoSize(true);
  status_panel_ = new QLabel(ui_->StatusBar1);
  status_panel_->setObjectName(QStringLiteral("StatusPanel"));
  // A file name is shown as it is, never read as markup.
  status_panel_->setTextFormat(Qt::PlainText);
  ui_->StatusBar1->addWidget(status_panel_, 1);
  progress_ = std::make_unique<CuttingProgress>(*ui_->StatusBar1);
  for (QLabel* label : {ui_->Label1, ui_->Label2, ui_->Label3}) label->adjustSize();
  NameControls();

  // Typed characters must arrive as key presses to be filtered, never as input-method
  // text; the fields only take digits, which need no input method.
  for (QLineEdit* field : {ui_->Edit1, ui_->Edit2}) {
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->installEventFilter(this);
    // Four digits fit the designed width: the narrow face, and the text one pixel
    // nearer each side than Qt's own two-pixel margin (see GridFieldFont).
    field->setFont(GridFieldFont());
    field->setTextMargins(-1, 0, -1, 0);
  }
  setAcceptDrops(true);
  connect(ui_->openButton, &QPushButton::clicked, this, [this] { RunHandler([this] { openButtonClick(); }); });
  connect(ui_->OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  connect(ui_->Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });

  frame_watch_->Centre();
}

TForm1::~TForm1() = default;

TImage* TForm1::Image1() { return ui_->Image1; }
QScrollArea* TForm1::ScrollBox1() { return ui_->ScrollBox1; }
QFrame* TForm1::Panel1() { return ui_->Panel1; }
QLabel* TForm1::Label1() { return ui_->Label1; }
QLabel* TForm1::Label2() { return ui_->Label2; }
QPushButton* TForm1::openButton() { return ui_->openButton; }
QLineEdit* TForm1::Edit1() { return ui_->Edit1; }
QLineEdit* TForm1::Edit2() { return ui_->Edit2; }
QPushButton* TForm1::OkButton() { return ui_->OkButton; }
QPushButton* TForm1::Button1() { return ui_->Button1; }
QStatusBar* TForm1::StatusBar1() { return ui_->StatusBar1; }

std::string TForm1::ColumnsText() const { return ui_->Edit1->text().toStdString(); }
std::string TForm1::RowsText() const { return ui_->Edit2->text().toStdString(); }
const TPicture& TForm1::Picture() const { return ui_->Image1->Picture(); }

void TForm1::openButtonClick() {
  if (!open_picture_dialog1_.Execute()) return;
  OpenPictureFile(open_picture_dialog1_.FileName());
}

void TForm1::OpenPictureFile(const std::string& path) {
  // On a load error the exception ends the handler here: the old picture and the state
  // stay as they were.
  mosaic::OpenPictureFile(state_, ui_->Image1->Picture(), path);
  ui_->Image1->PictureChanged();
  // The new picture starts at the origin, so the scroll bars shown until it is centred
  // are those of its own size, not of where the old picture stood.
  ui_->Image1->move(0, 0);
  UpdateScrollArea();

  // Shown as Qt decodes a file name: bytes that are not UTF-8 become replacement marks.
  SetStatusText(QFile::decodeName(QByteArray::fromStdString(state_.PictureFileName)));
  const TPicture& picture = Picture();
  SetAutoSizedText(*ui_->Label1, QString::fromStdString(std::string(kWidthLabel) + IntToStr(picture.Width()) +
                                                      std::string(kPixelUnit)));
  SetAutoSizedText(*ui_->Label2, QString::fromStdString(std::string(kHeightLabel) + IntToStr(picture.Height()) +
                                                      std::string(kPixelUnit)));
  ui_->ScrollBox1->setAccessibleName(PictureAreaName(true, picture.Width(), picture.Height()));
  Application().ProcessMessages();
  CentrePicture();
}

void TForm1::OpenChosenFile(const std::string& path) {
  // As after the dialog: its next opening starts at this file, even if it does not load.
  open_picture_dialog1_.SetFileName(QFile::decodeName(QByteArray::fromStdString(path)));
  OpenPictureFile(path);
}

void TForm1::OpenGivenFile(const std::string& path) {
  RunHandler([&] { OpenChosenFile(path); });
}

void TForm1::FormDropFiles(const std::optional<std::string>& file) {
  if (!file) throw Exception(std::string(kDropRefusedMessage));
  OpenChosenFile(*file);
}

bool TForm1::Edit1KeyPress(const QKeyEvent& key) const { return DiscardsTypedCharacter(key); }
bool TForm1::Edit2KeyPress(const QKeyEvent& key) const { return DiscardsTypedCharacter(key); }
void TForm1::Edit1KeyUp() { ReplaceLoneZero(*ui_->Edit1); }
void TForm1::Edit2KeyUp() { ReplaceLoneZero(*ui_->Edit2); }

void TForm1::OkButtonClick() {
  RunHandler([this] { mosaic::OkButtonClick(state_, *this, *setkaForm); });
}

void TForm1::Button1Click() { close(); }

void TForm1::FormResize() { CentrePicture(); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const bool edit1 = watched == ui_->Edit1;
  if (!edit1 && watched != ui_->Edit2) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    bool discard = false;
    RunHandler([&] { discard = edit1 ? Edit1KeyPress(key) : Edit2KeyPress(key); });
    return discard;
  }
  if (event->type() == QEvent::KeyRelease) {
    RunHandler([&] { edit1 ? Edit1KeyUp() : Edit2KeyUp(); });
  }
  return false;
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RunHandler([this] { FormResize(); });
}

void TForm1::closeEvent(QCloseEvent* event) {
  event->accept();
  // The main window's closing ends the run; the result window goes with it, without
  // its own closing.
  Application().Terminate();
  if (setkaForm != nullptr) setkaForm->hide();
  QCoreApplication::quit();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) { dragged_file_ = AnswerDrag(*event); }

void TForm1::dragMoveEvent(QDragMoveEvent* event) { dragged_file_ = AnswerDrag(*event); }

void TForm1::dragLeaveEvent(QDragLeaveEvent*) { dragged_file_.reset(); }

void TForm1::dropEvent(QDropEvent* event) {
  // The drop opens what the drag was judged to carry: at the drop itself the X11
  // desktop may no longer hand over the data (Qt then reads no address at all).
  std::optional<std::string> file = std::exchange(dragged_file_, std::nullopt);
  if (file) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
  // The opening runs once the drop has been answered: the sender waits for the answer,
  // and the opening may show an error box.
  QMetaObject::invokeMethod(
      this, [this, file = std::move(file)] { RunHandler([&] { FormDropFiles(file); }); },
      Qt::QueuedConnection);
}

void TForm1::CentrePicture() {
  const QSize outer = ui_->ScrollBox1->size();
  const QSize client = ui_->ScrollBox1->viewport()->size();
  const TPicture& picture = Picture();
  ui_->Image1->move(
      CentredOffset(picture.Width(), outer.width(), client.width(), ui_->Image1->width()),
      CentredOffset(picture.Height(), outer.height(), client.height(), ui_->Image1->height()));
  UpdateScrollArea();
}

void TForm1::UpdateScrollArea() {
  const QRect image = ui_->Image1->geometry();
  ui_->ScrollBoxArea->resize(std::max(0, image.right() + 1), std::max(0, image.bottom() + 1));
}

void TForm1::SetStatusText(const QString& text) {
  status_panel_->setText(text);
  // The window's edge may cut a long path off; the tooltip shows all of it.
  SetWholeTextTip(*status_panel_, text);
}

void TForm1::NameControls() {
  SetAccessibleText(*ui_->Edit1, kColumnsFieldName, kGridFieldDescription);
  SetAccessibleText(*ui_->Edit2, kRowsFieldName, kGridFieldDescription);
  ui_->ScrollBox1->setAccessibleName(PictureAreaName(false, 0, 0));
  SetAccessibleText(*ui_->Image1, kOpenedPictureName);
  NameScrollBars(*ui_->ScrollBox1);
  NameStatusBar(*ui_->StatusBar1);
  SetAccessibleText(progress_->Bar(), kProgressName);
}

}  // namespace mosaic
