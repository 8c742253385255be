// mosaic-bench PICTURE COLUMNS ROWS OUTDIR
//
// Runs one whole use of the tool without windows and without the 10 ms pauses, through
// the very operations the windows call: opening the picture, accepting the grid (which
// shows the result window: the fragments are cut and the preview composite is built
// through its temporary file), and writing the fragments into OUTDIR/Moz/ (the pictures
// folder's Moz when OUTDIR may not be written, as for the tool). Prints the
// wall time of each stage and the peak memory; any error, a grid the acceptance does
// not take included, ends it with the message and a non-zero status.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/fragment_export.h"
#include "platform/base/errors.h"
#include "support/mosaic_rig.h"

using namespace mosaic;

namespace {

using BenchClock = std::chrono::steady_clock;

// The stand-in result window, timing two parts of its showing: the blank fragments,
// made between the mosaic layout and the status text that the picture is prepared, and
// the reading of the preview file.
class TimedResultWindow : public FakeResultWindow {
 public:
  void SetLayout(TResultLayout layout) override {
    FakeResultWindow::SetLayout(layout);
    if (layout == TResultLayout::Mosaic) layout_set_ = BenchClock::now();
  }
  void SetStatusText(const std::string& text) override {
    if (layout_set_) create_fragments_time_ += BenchClock::now() - *std::exchange(layout_set_, std::nullopt);
    FakeResultWindow::SetStatusText(text);
  }
  void LoadPreviewFromFile(const std::string& path) override {
    const auto start = BenchClock::now();
    FakeResultWindow::LoadPreviewFromFile(path);
    preview_load_time_ += BenchClock::now() - start;
  }

  BenchClock::duration CreateFragmentsTime() const { return create_fragments_time_; }
  BenchClock::duration PreviewLoadTime() const { return preview_load_time_; }

 private:
  std::optional<BenchClock::time_point> layout_set_;  // a mosaic layout awaiting its status
  BenchClock::duration create_fragments_time_{};
  BenchClock::duration preview_load_time_{};
};

double Milliseconds(BenchClock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void PrintStage(const char* name, BenchClock::duration duration) {
  std::printf("%-30s %9.1f ms\n", name, Milliseconds(duration));
}

// The message on one line: its line breaks become spaces.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// The acceptance must have led to a complete mosaic; anything else is an error here.
void CheckMosaic(const MosaicRig& rig) {
  const MosaicState& state = rig.state;
  if (!rig.result.ShowErrors().empty()) throw Exception(rig.result.ShowErrors().front());
  if (state.MessageMode == 1)
    throw Exception("The grid was not accepted: " + OneLine(rig.result.MessageText()));
  const FragmentList& list = rig.result.Fragments();
  if (list.CutCount != state.FragmentCount)
    throw Exception("Only " + std::to_string(list.CutCount) + " of " +
                    std::to_string(state.FragmentCount) + " fragments were cut");
  const TPicture& picture = rig.main.Picture();
  const TPicture& preview = rig.result.Preview();
  if (preview.Width() != picture.Width() + state.GridColumns - 1 ||
      preview.Height() != picture.Height() + state.GridRows - 1)
    throw Exception("The preview was not built");
}

int Run(const std::string& picture_arg, const std::string& columns, const std::string& rows,
        const std::string& out_arg) {
  std::filesystem::create_directories(out_arg);
  const std::string exe_name = (std::filesystem::canonical(out_arg) / "mosaic").string();
  const std::string picture_path = std::filesystem::absolute(picture_arg).string();

  auto timed = std::make_unique<TimedResultWindow>();
  const TimedResultWindow& result = *timed;
  MosaicRig rig(exe_name, std::move(timed));
  // The application's clock jumps over each pause; the last pause is the end of the
  // cutting loop (the one after the final fragment).
  BenchClock::time_point last_pause{};
  rig.app.SetEventHook([&last_pause] { last_pause = BenchClock::now(); });

  const auto start = BenchClock::now();
  rig.OpenFile(picture_path);
  const auto opened = BenchClock::now();

  rig.Accept(columns, rows);
  const auto accepted = BenchClock::now();
  CheckMosaic(rig);
  const auto cut = rig.app.WaitCalls() > 0 ? last_pause : opened;

  const std::string written_to = SaveFragments(rig.state, rig.result.Fragments(), rig.result, rig.app);
  const auto saved = BenchClock::now();

  const TPicture& picture = rig.main.Picture();
  std::printf("picture %s: %d x %d, grid %d x %d, %d fragments of %d x %d\n",
              picture_path.c_str(), picture.Width(), picture.Height(), rig.state.GridColumns,
              rig.state.GridRows, rig.state.FragmentCount, rig.result.Fragments().TileWidth,
              rig.result.Fragments().TileHeight);
  PrintStage("open (load, decode)", opened - start);
  PrintStage("cut", cut - opened);
  PrintStage("  of which blank fragments made", result.CreateFragmentsTime());
  PrintStage("composite and preview", accepted - cut);
  PrintStage("  of which preview file read", result.PreviewLoadTime());
  PrintStage("export", saved - accepted);
  PrintStage("total", saved - start);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double picture_mb = 3.0 * picture.Width() * picture.Height() / 1e6;
  const double peak_mb = usage.ru_maxrss * 1024.0 / 1e6;  // ru_maxrss is in KiB
  std::printf("%-30s %9.1f MB (%.2f x the decoded picture of %.1f MB)\n", "peak memory", peak_mb,
              peak_mb / picture_mb, picture_mb);
  // The folder the export chose: OUTDIR/Moz/, or the pictures folder's Moz when OUTDIR
  // may not be written.
  std::printf("fragments written to %s\n", written_to.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PICTURE COLUMNS ROWS OUTDIR\n", argv[0]);
    return 2;
  }
  try {
    return Run(argv[1], argv[2], argv[3], argv[4]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mosaic-bench: %s\n", error.what());
    return 1;
  }
}
