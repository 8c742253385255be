/*
 * Drives one progress bar that is placed in a status bar and stays hidden until progress is shown.
 */
#include "ui/cutting_progress.h"

#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>

#include "ui/texts.h"

namespace mosaic {

namespace {
constexpr int kBarWidth = 120;
// Low enough for the 19-pixel status bars of both windows with their margins.
constexpr int kBarHeight = 15;
}  // namespace

CuttingProgress::CuttingProgress(QStatusBar& status_bar) : bar_(new QProgressBar(&status_bar)) {
  bar_->setObjectName(QStringLiteral("CuttingProgress"));
  bar_->setFormat(QString::fromUtf8(kProgressFormat.data(), kProgressFormat.size()));
  bar_->setTextVisible(true);
  bar_->setFixedWidth(kBarWidth);
  bar_->setMaximumHeight(kBarHeight);
  status_bar.addPermanentWidget(bar_);
  // An explicit hide keeps the bar from appearing together with its parent.
  bar_->hide();
}

void CuttingProgress::Show(int32_t done, int32_t total) {
  // A negative total becomes 0, so the clamp's bounds stay in order; 5 of 3 shows as 3.
  const int32_t all = std::max<int32_t>(total, 0);
  bar_->setRange(0, all);
  bar_->setValue(std::clamp<int32_t>(done, 0, all));
  bar_->show();
}

void CuttingProgress::Hide() { bar_->hide(); }

}  // namespace mosaic
