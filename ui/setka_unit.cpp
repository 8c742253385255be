#include "ui/setka_unit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QWindow>
#include <algorithm>

#include "core/cutting.h"
#include "core/fragment_export.h"
#include "core/rounding.h"
#include "core/texts.h"
#include "ui/application_object.h"
#include "ui/design_font.h"
#include "ui/error_box.h"
#include "ui/unit1.h"
#include "ui/window_frame.h"
#include "ui/window_owner.h"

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

// Where a picture of `picture` pixels starts along one side of the scroll box.
int PreviewOffset(int picture, int outer, int room) {
  if (picture > outer) return 0;
  return RoundHalfEven((room - picture) / 2.0);
}

}  // namespace

TsetkaForm::TsetkaForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      image_list1_(32, 32, 4),
      frame_watch_(new FrameWatch(*this)) {
  ui.setupUi(this);
  setFont(DesignFont());
  ui.StatusBar1->addWidget(ui.StatusPanel, 1);
  ui.StatusBar1->setFixedHeight(kStatusBarHeight);
  progress_ = std::make_unique<CuttingProgress>(*ui.StatusBar1);
  ui.Image1->SetAutoSize(false);
  for (int index = 0; index < 3; ++index)
    image_list1_.Load(index, QStringLiteral(":/faces/face%1.xpm").arg(index));

  connect(ui.Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
  connect(ui.Button2, &QPushButton::clicked, this, [this] { RunHandler([this] { Button2Click(); }); });
  connect(ui.Button3, &QPushButton::clicked, this, [this] { RunHandler([this] { Button3Click(); }); });
  AlignControls();
}

void TsetkaForm::SetMessageText(const std::string& text) {
  message_text_ = text;
  ui.Label1->setText(LabelText(text));
  ui.Label1->adjustSize();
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
  ui.StatusPanel->setText(QString::fromStdString(text));
}

std::string TsetkaForm::StatusText() const { return ui.StatusPanel->text().toStdString(); }

void TsetkaForm::LoadPreviewFromFile(const std::string& path) {
  ui.Image1->Picture().LoadFromFile(path);
  ui.Image1->PictureChanged();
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
  ui.StatusBar1->setGeometry(0, bottom, width(), kStatusBarHeight);
  // The panel keeps its place while hidden: FormResize places Button3 by the panel's
  // height, which must be the height the panel has when it is shown again.
  ui.Panel1->setGeometry(width() - kPanelWidth, 0, kPanelWidth, bottom);
  const int right = ui.Panel1->isHidden() ? width() : width() - kPanelWidth;
  ui.ScrollBox1->setGeometry(0, 0, right, bottom);
}

QSize TsetkaForm::ScrollBoxOuterSize() const { return ui.ScrollBox1->size(); }

void TsetkaForm::CentrePreview(QSize room) {
  const TPicture& picture = ui.Image1->Picture();
  const QSize outer = ScrollBoxOuterSize();
  const int left = PreviewOffset(picture.Width(), outer.width(), room.width());
  const int top = PreviewOffset(picture.Height(), outer.height(), room.height());
  ui.Image1->move(left, top);
  // The scroll range reaches Image1's far edges, as a scroll box's range does.
  ui.ScrollBox1Contents->resize(std::max(0, left + ui.Image1->width()),
                                std::max(0, top + ui.Image1->height()));
}

void TsetkaForm::FormShow() {
  const MosaicState& state = Form1->State();
  if (state.MessageMode != 0) {
    SetWindowSize(kMessageSize.width(), kMessageSize.height());
    ui.Label1->show();
    SetStatusText("");
    ui.Panel1->hide();
    ui.ScrollBox1->hide();
    AlignControls();
  } else {
    SetWindowSize(kMosaicSize.width(), kMosaicSize.height());
    CreateFragments(fragments_, state, Form1->Picture());
    ui.Label1->hide();
    ui.Panel1->show();
    ui.ScrollBox1->show();
    AlignControls();
    SetStatusText(std::string(kPreparedStatus));
    PrepareMosaic(state, Form1->Picture(), fragments_, *this, Application());
  }
  CentrePreview(ScrollBoxOuterSize());
}

void TsetkaForm::FormPaint() {
  QPainter painter(this);
  image_list1_.Draw(painter, kFacePosition.x(), kFacePosition.y(), Form1->State().MessageIcon);
}

void TsetkaForm::FormResize() {
  Application().ProcessMessages();
  CentrePreview(ui.ScrollBox1->viewport()->size());
  ui.Button3->move(ui.Button3->x(), ui.Panel1->height() - kExitButtonGap);
}

void TsetkaForm::FormClose() { ReleaseFragments(fragments_); }

void TsetkaForm::Button1Click() { close(); }

void TsetkaForm::Button2Click() {
  SaveFragments(Form1->State(), fragments_, *this, Application());
}

void TsetkaForm::Button3Click() { close(); }

void TsetkaForm::paintEvent(QPaintEvent*) {
  if (Form1 != nullptr) RunHandler([this] { FormPaint(); });
}

void TsetkaForm::resizeEvent(QResizeEvent*) { SizeChanged(); }

void TsetkaForm::closeEvent(QCloseEvent* event) {
  if (showing_) show_cancelled_ = true;
  RunHandler([this] { FormClose(); });
  event->accept();
}

}  // namespace mosaic
