#include "ui/setka_unit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QProgressBar>
#include <QWindow>
#include <algorithm>

#include "core/fragment_export.h"
#include "core/result_content.h"
#include "core/texts.h"
#include "ui/accessible_names.h"
#include "ui/application_object.h"
#include "ui/design_font.h"
#include "ui/error_box.h"
#include "ui/folder_opener.h"
#include "ui/picture_centring.h"
#include "ui/texts.h"
#include "ui/unit1.h"
#include "ui/whole_text_tip.h"
#include "ui/window_frame.h"
#include "ui/window_owner.h"
#include "ui_setkaunit.h"

namespace mosaic {

TsetkaForm* setkaForm = nullptr;

namespace {

constexpr int kStatusBarHeight = 19;
constexpr int kPanelWidth = 135;
constexpr int kExitButtonGap = 35;  // Button3's top edge above the panel's bottom edge
constexpr QPoint kFacePosition{5, 5};
constexpr QSize kMessageSize{230, 210};
constexpr QSize kMosaicSize{640, 480};

// A label ends a line at a line feed, at a carriage return, and at the pair of both.
QString LabelText(const std::string& caption) {
  QString text = QString::fromStdString(caption);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

TsetkaForm::TsetkaForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      ui_(std::make_unique<Ui::TsetkaForm>()),
      image_list1_(32, 32, 4),
      frame_watch_(new FrameWatch(*this)) {
  ui_->setupUi(this);
  setFont(DesignFont());
  ui_->StatusBar1->addWidget(ui_->StatusPanel, 1);
  ui_->StatusBar1->setFixedHeight(kStatusBarHeight);
  ui_->StatusPanel->installEventFilter(this);
  progress_ = std::make_unique<CuttingProgress>(*ui_->StatusBar1);
  ui_->Image1->SetAutoSize(false);
  for (int index = 0; index < 3; ++index)
    image_list1_.Load(index, QStringLiteral(":/faces/face%1.xpm").arg(index));
  ui_->ScrollBox1->setAccessibleName(Utf8(kNoPreviewName));
  SetAccessibleText(*ui_->Image1, kPreviewPictureName);
  NameScrollBars(*ui_->ScrollBox1);
  NameStatusBar(*ui_->StatusBar1);
  SetAccessibleText(progress_->Bar(), kProgressName);

  connect(ui_->Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
  connect(ui_->Button2, &QPushButton::clicked, this, [this] { RunHandler([this] { Button2Click(); }); });
  connect(ui_->Button3, &QPushButton::clicked, this, [this] { RunHandler([this] { Button3Click(); }); });
  AlignControls();
}

TsetkaForm::~TsetkaForm() = default;

QLabel* TsetkaForm::Label1() { return ui_->Label1; }
QFrame* TsetkaForm::Panel1() { return ui_->Panel1; }
QGroupBox* TsetkaForm::GroupBox1() { return ui_->GroupBox1; }
QPushButton* TsetkaForm::Button1() { return ui_->Button1; }
QPushButton* TsetkaForm::Button2() { return ui_->Button2; }
QPushButton* TsetkaForm::Button3() { return ui_->Button3; }
QScrollArea* TsetkaForm::ScrollBox1() { return ui_->ScrollBox1; }
TImage* TsetkaForm::Image1() { return ui_->Image1; }
QStatusBar* TsetkaForm::StatusBar1() { return ui_->StatusBar1; }
QLabel* TsetkaForm::StatusPanel() { return ui_->StatusPanel; }

void TsetkaForm::SetMessageText(const std::string& text) {
  message_text_ = text;
  ui_->Label1->setText(LabelText(text));
  ui_->Label1->adjustSize();
}

void TsetkaForm::SetLayout(TResultLayout layout) {
  const bool message = layout == TResultLayout::Message;
  const QSize size = message ? kMessageSize : kMosaicSize;
  SetWindowSize(size.width(), size.height());
  ui_->Label1->setVisible(message);
  ui_->Panel1->setVisible(!message);
  ui_->ScrollBox1->setVisible(!message);
  AlignControls();
}

void TsetkaForm::SetPosition(TPosition position) {
  if (position == position_) return;
  position_ = position;
  Recreate();
}

void TsetkaForm::Show() {
  if (isVisible() || showing_) {
    raise();
    activateWindow();
    return;
  }
  ShowWindow();
}

bool TsetkaForm::Visible() const { return isVisible() || (showing_ && !show_cancelled_); }

void TsetkaForm::SetStatusText(const std::string& text) {
  // Any new text is no longer the one naming a split's folder.
  split_folder_.clear();
  const QString whole = QString::fromStdString(text);
  ui_->StatusPanel->setText(whole);
  SetWholeTextTip(*ui_->StatusPanel, whole);
}

std::string TsetkaForm::StatusText() const { return ui_->StatusPanel->text().toStdString(); }

void TsetkaForm::LoadPreviewFromFile(const std::string& path) {
  ui_->Image1->Picture().LoadFromFile(path);
  ui_->Image1->PictureChanged();
}

void TsetkaForm::ShowProgress(int32_t done, int32_t total) {
  progress_->Show(done, total);
  if (Form1 != nullptr) Form1->Progress().Show(done, total);
}

void TsetkaForm::HideProgress() {
  progress_->Hide();
  if (Form1 != nullptr) Form1->Progress().Hide();
}

void TsetkaForm::ShowWindow() {
  // The desktop reports the geometry of a showing or a move some time after it; such a
  // report still pending would undo the size FormShow sets. Take those reports first
  // (no user input: that waits for the event loop as usual).
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  showing_ = true;
  show_cancelled_ = false;
  // An error in FormShow is reported and the window still comes up as far as it got.
  RunHandler([this] { FormShow(); });
  showing_ = false;
  if (show_cancelled_ || Application().Terminated()) return;
  ApplyPosition();
  if (Form1 != nullptr) {
    ShowOwned(*this, *Form1);
  } else {
    QWidget::show();
  }
  // A shown window takes the keyboard, as on the desktop the design was made for, at
  // the first control of its tab order ("Разделить") unless it keeps one from before.
  if (ui_->Panel1->isVisible() && (focusWidget() == nullptr || !focusWidget()->isVisible())) {
    ui_->Button2->setFocus(Qt::TabFocusReason);
  }
  activateWindow();
}

void TsetkaForm::Recreate() {
  if (!isVisible() || showing_) return;
  QWidget::hide();  // leaves the screen without closing: FormClose does not run
  ShowWindow();
}

void TsetkaForm::ApplyPosition() {
  if (position_ == TPosition::poScreenCenter) {
    frame_watch_->Centre();
  }
  position_ = TPosition::poDesigned;
}

void TsetkaForm::SetWindowSize(int outer_width, int outer_height) {
  SetOuterSize(*this, outer_width, outer_height);
  SizeChanged();
}

void TsetkaForm::SizeChanged() {
  if (size() == handled_size_) return;
  handled_size_ = size();
  AlignControls();
  RunHandler([this] { FormResize(); });
}

void TsetkaForm::AlignControls() {
  const int bottom = height() - kStatusBarHeight;
  ui_->StatusBar1->setGeometry(0, bottom, width(), kStatusBarHeight);
  // The panel keeps its place while hidden: FormResize places Button3 by the panel's
  // height, which must be the height the panel has when it is shown again.
  ui_->Panel1->setGeometry(width() - kPanelWidth, 0, kPanelWidth, bottom);
  const int right = ui_->Panel1->isHidden() ? width() : width() - kPanelWidth;
  ui_->ScrollBox1->setGeometry(0, 0, right, bottom);
}

QSize TsetkaForm::ScrollBoxOuterSize() const { return ui_->ScrollBox1->size(); }

void TsetkaForm::CentrePreview(QSize room) {
  const TPicture& picture = ui_->Image1->Picture();
  const QSize outer = ScrollBoxOuterSize();
  const int left = CentredOffset(picture.Width(), outer.width(), room.width(), picture.Width());
  const int top = CentredOffset(picture.Height(), outer.height(), room.height(), picture.Height());
  ui_->Image1->move(left, top);
  // The scroll range reaches Image1's far edges, as a scroll box's range does.
  ui_->ScrollBox1Contents->resize(std::max(0, left + ui_->Image1->width()),
                                  std::max(0, top + ui_->Image1->height()));
}

void TsetkaForm::FormShow() {
  ui_->ScrollBox1->setAccessibleName(Utf8(kNoPreviewName));
  const MosaicState& state = Form1->State();
  BuildResultContent(state, Form1->Picture(), fragments_, *this, Application());
  if (state.MessageMode == 0) {
    ui_->ScrollBox1->setAccessibleName(PreviewAreaName(state.GridColumns, state.GridRows, state.FragmentCount));
  }
  CentrePreview(ScrollBoxOuterSize());
}

void TsetkaForm::FormPaint() {
  QPainter painter(this);
  image_list1_.Draw(painter, kFacePosition.x(), kFacePosition.y(), Form1->State().MessageIcon);
}

void TsetkaForm::FormResize() {
  Application().ProcessMessages();
  CentrePreview(ui_->ScrollBox1->viewport()->size());
  ui_->Button3->move(ui_->Button3->x(), ui_->Panel1->height() - kExitButtonGap);
}

void TsetkaForm::FormClose() { ReleaseFragments(fragments_); }

void TsetkaForm::Button1Click() { close(); }

void TsetkaForm::Button2Click() {
  split_folder_ = SaveFragments(Form1->State(), fragments_, *this, Application());
  // The whole text, with the whole folder, and what a double-click does.
  SetWholeTextTip(*ui_->StatusPanel, ui_->StatusPanel->text() + QLatin1Char('\n') + Utf8(kOpenFolderHint));
}

void TsetkaForm::Button3Click() { close(); }

bool TsetkaForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->StatusPanel && event->type() == QEvent::MouseButtonDblClick && !split_folder_.empty()) {
    RunHandler([this] { OpenFolder(split_folder_); });
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TsetkaForm::paintEvent(QPaintEvent*) {
  if (Form1 != nullptr) RunHandler([this] { FormPaint(); });
}

void TsetkaForm::resizeEvent(QResizeEvent*) { SizeChanged(); }

void TsetkaForm::closeEvent(QCloseEvent* event) {
  if (showing_) show_cancelled_ = true;
  RunHandler([this] { FormClose(); });
  event->accept();
  // The keyboard goes back to the owner, the main window, as when an owned window
  // closes on that desktop (without a window manager nobody else would give it back).
  if (isActiveWindow() && Form1 != nullptr && Form1->isVisible()) Form1->activateWindow();
}

}  // namespace mosaic
