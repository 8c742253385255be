/*
 * Keeps the window state in plain fields and records calls for tests to inspect. Show and
 * SetPosition both lead to RunShowing, which runs the handler, keeps the text of a standard
 * exception and then resets the placement.
 */
#include "support/fake_windows.h"

#include <exception>

#include "platform/base/errors.h"

namespace mosaic {

void FakeMainWindow::SetGridTexts(std::string columns, std::string rows) {
  columns_ = std::move(columns);
  rows_ = std::move(rows);
}

void FakeResultWindow::SetPosition(TPosition position) {
  if (position == position_) return;
  position_ = position;
  ++recreations_;
  if (visible_) RunShowing();
}

void FakeResultWindow::Show() {
  if (visible_) {
    ++brought_to_front_;
    return;
  }
  // Set before the handler runs, so a handler that changes the position finds the window visible
  // and causes a nested showing.
  visible_ = true;
  RunShowing();
}

void FakeResultWindow::RunShowing() {
  ++show_handler_runs_;
  try {
    if (show_handler_) show_handler_();
  } catch (const std::exception& error) {
    show_errors_.emplace_back(error.what());
  }
  last_showing_centred_ = position_ == TPosition::poScreenCenter;
  // Assigned directly, since SetPosition would count a re-creation and run the handler again. The
  // line above must read the placement first.
  position_ = TPosition::poDesigned;
}

void FakeResultWindow::Close() {
  if (!visible_) return;
  visible_ = false;
  ReleaseFragments(fragments_);
}

void FakeResultWindow::ShowProgress(int32_t done, int32_t total) {
  progress_steps_.push_back({done, total});
  progress_on_show_ = true;
}

void FakeResultWindow::HideProgress() {
  progress_on_show_ = false;
  ++progress_hides_;
}

void FakeResultWindow::LoadPreviewFromFile(const std::string& path) {
  // Recorded before the load, so a refused or failed attempt is listed too.
  preview_paths_.push_back(path);
  if (fail_preview_loads_) throw EInvalidGraphic("Cannot load the preview " + path + ": refused by the test");
  preview_.LoadFromFile(path);
}

}  // namespace mosaic
