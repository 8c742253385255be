// Stand-ins for the two windows, so the mosaic operations run without Qt's windows, in
// the tests and in the benchmark.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/fragments.h"
#include "core/window_ports.h"
#include "platform/graphics/picture.h"

namespace mosaic {

// The main window: two grid texts and the opened picture.
class FakeMainWindow : public MainWindowPort {
 public:
  std::string ColumnsText() const override { return columns_; }
  std::string RowsText() const override { return rows_; }
  const TPicture& Picture() const override { return picture_; }

  void SetGridTexts(std::string columns, std::string rows);
  TPicture& MutablePicture() { return picture_; }

 private:
  std::string columns_ = "5";
  std::string rows_ = "5";
  TPicture picture_;
};

// The result window with the placement-rule contract of ResultWindowPort:
// - setting Position to a value other than the current one re-creates the window; a
//   visible window then runs its show handler again at once;
// - Show() on a hidden window makes it visible, then runs the show handler; on a
//   visible window it only brings it to the front;
// - after each showing the rule returns to poDesigned.
// Like the platform, an error in the show handler is reported (recorded here) and the
// window is shown anyway. Close() hides the window and releases the fragment list, as
// the real close handler does. Cutting() is the list's mark, as in the real window.
// The progress shown is recorded step by step.
class FakeResultWindow : public ResultWindowPort {
 public:
  struct ProgressStep {
    int32_t done;
    int32_t total;
    bool operator==(const ProgressStep&) const = default;
  };

  void SetMessageText(const std::string& text) override { message_text_ = text; }
  void SetLayout(TResultLayout layout) override { layout_ = layout; }
  TPosition Position() const override { return position_; }
  void SetPosition(TPosition position) override;
  void Show() override;
  bool Visible() const override { return visible_; }
  bool Cutting() const override { return fragments_.Cutting; }
  void SetStatusText(const std::string& text) override { status_text_ = text; }
  std::string StatusText() const override { return status_text_; }
  void LoadPreviewFromFile(const std::string& path) override;
  void ShowProgress(int32_t done, int32_t total) override;
  void HideProgress() override;

  void SetShowHandler(std::function<void()> handler) { show_handler_ = std::move(handler); }
  void Close();
  void FailPreviewLoads(bool fail) { fail_preview_loads_ = fail; }

  FragmentList& Fragments() { return fragments_; }
  const std::string& MessageText() const { return message_text_; }
  // The layout last set; none before the first showing that set one.
  std::optional<TResultLayout> Layout() const { return layout_; }
  const TPicture& Preview() const { return preview_; }
  const std::vector<std::string>& PreviewPaths() const { return preview_paths_; }
  const std::vector<std::string>& ShowErrors() const { return show_errors_; }
  int ShowHandlerRuns() const { return show_handler_runs_; }
  int BroughtToFront() const { return brought_to_front_; }
  int Recreations() const { return recreations_; }
  bool LastShowingCentred() const { return last_showing_centred_; }
  // Every ShowProgress in order; whether the progress is on show now; HideProgress calls.
  const std::vector<ProgressStep>& ProgressSteps() const { return progress_steps_; }
  bool ProgressOnShow() const { return progress_on_show_; }
  int ProgressHides() const { return progress_hides_; }

 private:
  void RunShowing();

  std::function<void()> show_handler_;
  FragmentList fragments_;
  std::string message_text_ = "Label1";
  std::optional<TResultLayout> layout_;
  std::string status_text_;
  TPosition position_ = TPosition::poScreenCenter;  // as designed
  bool visible_ = false;
  bool fail_preview_loads_ = false;
  bool last_showing_centred_ = false;
  bool progress_on_show_ = false;
  std::vector<ProgressStep> progress_steps_;
  int progress_hides_ = 0;
  TPicture preview_;
  std::vector<std::string> preview_paths_;
  std::vector<std::string> show_errors_;
  int show_handler_runs_ = 0;
  int brought_to_front_ = 0;
  int recreations_ = 0;
};

}  // namespace mosaic
