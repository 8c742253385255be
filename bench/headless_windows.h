// The application object and the two window ports of the measuring driver: the same
// mosaic operations the windows call, with no window on a screen and no pause.
//
// HeadlessApplication's clock advances 10 ms at every reading, so each pause of the
// cutting ends after one turn of its wait; it also remembers when it was last read,
// which marks the end of the cutting loop (the pause after the last fragment).
// HeadlessResultWindow keeps the placement and showing contract of ResultWindowPort
// and runs the show handler of the real result window: in mosaic mode it creates the
// fragment list, sets the status text and prepares the mosaic.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "core/cutting.h"
#include "core/fragments.h"
#include "core/mosaic_state.h"
#include "core/texts.h"
#include "core/window_ports.h"
#include "platform/graphics/picture.h"

namespace mosaic {

using BenchClock = std::chrono::steady_clock;

class HeadlessApplication : public TApplication {
 public:
  explicit HeadlessApplication(std::string exe_name) : exe_name_(std::move(exe_name)) {}

  std::string ExeName() const override { return exe_name_; }
  bool Terminated() const override { return false; }
  void ProcessMessages() override {}
  void WaitMessages(uint32_t) override {}

  uint32_t TickCount() const override {
    last_reading_ = BenchClock::now();
    ++readings_;
    ticks_ += 10;
    return ticks_;
  }

  // When the clock was last read, and how often it has been read so far.
  BenchClock::time_point LastReading() const { return last_reading_; }
  uint64_t Readings() const { return readings_; }

 private:
  std::string exe_name_;
  mutable uint32_t ticks_ = 0;
  mutable uint64_t readings_ = 0;
  mutable BenchClock::time_point last_reading_{};
};

// The main window: the texts of the two grid fields and the opened picture.
class HeadlessMainWindow : public MainWindowPort {
 public:
  HeadlessMainWindow(std::string columns, std::string rows, const TPicture& picture)
      : columns_(std::move(columns)), rows_(std::move(rows)), picture_(picture) {}

  std::string ColumnsText() const override { return columns_; }
  std::string RowsText() const override { return rows_; }
  const TPicture& Picture() const override { return picture_; }

 private:
  std::string columns_;
  std::string rows_;
  const TPicture& picture_;
};

class HeadlessResultWindow : public ResultWindowPort {
 public:
  HeadlessResultWindow(const MosaicState& state, const TPicture& picture, TApplication& app)
      : state_(state), picture_(picture), app_(app) {}

  void SetMessageText(const std::string& text) override { message_text_ = text; }
  std::string MessageText() const { return message_text_; }

  TPosition Position() const override { return position_; }

  // A new rule re-creates the window: one on the screen goes down and comes back,
  // running its show handler again.
  void SetPosition(TPosition position) override {
    if (position == position_) return;
    position_ = position;
    if (!visible_) return;
    visible_ = false;
    Show();
  }

  // The window counts as visible while its show handler runs, as a real window does;
  // the placement rule applies to this showing and then returns to the designed one.
  void Show() override {
    if (visible_) return;
    visible_ = true;
    FormShow();
    position_ = TPosition::poDesigned;
  }

  bool Visible() const override { return visible_; }
  bool Cutting() const override { return fragments_.Cutting; }
  void SetStatusText(const std::string& text) override { status_text_ = text; }
  std::string StatusText() const override { return status_text_; }

  void LoadPreviewFromFile(const std::string& path) override {
    const auto start = BenchClock::now();
    preview_.LoadFromFile(path);
    preview_load_time_ += BenchClock::now() - start;
  }

  FragmentList& Fragments() { return fragments_; }
  const FragmentList& Fragments() const { return fragments_; }
  const TPicture& Preview() const { return preview_; }
  BenchClock::duration PreviewLoadTime() const { return preview_load_time_; }
  BenchClock::duration CreateFragmentsTime() const { return create_fragments_time_; }

 private:
  // What the result window does when it is shown; a message needs no work here.
  void FormShow() {
    if (state_.MessageMode == 1) return;
    const auto start = BenchClock::now();
    CreateFragments(fragments_, state_, picture_);
    create_fragments_time_ += BenchClock::now() - start;
    SetStatusText(std::string(kPreparedStatus));
    PrepareMosaic(state_, picture_, fragments_, *this, app_);
  }

  const MosaicState& state_;
  const TPicture& picture_;
  TApplication& app_;
  FragmentList fragments_;
  TPicture preview_;
  TPosition position_ = TPosition::poDesigned;
  bool visible_ = false;
  std::string message_text_;
  std::string status_text_;
  BenchClock::duration preview_load_time_{};
  BenchClock::duration create_fragments_time_{};
};

}  // namespace mosaic
