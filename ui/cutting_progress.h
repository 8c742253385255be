// How far a running cutting is, at the right of a status bar: a bar that reads
// "37 / 400" (fragments cut of all), hidden while no cutting runs. It sits beside the
// status text and leaves that text as it is.
#pragma once

#include <cstdint>

class QProgressBar;
class QStatusBar;

namespace mosaic {

class CuttingProgress {
 public:
  // Adds the (hidden) bar to `status_bar`, which owns it.
  explicit CuttingProgress(QStatusBar& status_bar);

  void Show(int32_t done, int32_t total);
  void Hide();

  QProgressBar& Bar() const { return *bar_; }

 private:
  QProgressBar* bar_;
};

}  // namespace mosaic
