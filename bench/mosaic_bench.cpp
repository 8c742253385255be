// mosaic-bench PICTURE COLUMNS ROWS OUTDIR
//
// Runs one whole use of the tool without windows and without the 10 ms pauses, through
// the very operations the windows call: opening the picture, accepting the grid (which
// shows the result window: the fragments are cut and the preview composite is built
// through its temporary file), and writing the fragments into OUTDIR/Moz/. Prints the
// wall time of each stage and the peak memory; any error, a grid the acceptance does
// not take included, ends it with the message and a non-zero status.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "core/acceptance.h"
#include "core/fragment_export.h"
#include "headless_windows.h"
#include "platform/base/errors.h"

using namespace mosaic;

namespace {

double Milliseconds(BenchClock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void PrintStage(const char* name, BenchClock::duration duration) {
  std::printf("%-30s %9.1f ms\n", name, Milliseconds(duration));
}

// What the main window's "Открыть" does once the dialog has given a file name.
void OpenPicture(MosaicState& state, TPicture& picture, const std::string& path) {
  picture.LoadFromFile(path);
  state.PictureLoaded = 1;
  state.PictureFileName = path;
}

// The message on one line: its line breaks become spaces.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// The acceptance must have led to a complete mosaic; anything else is an error here.
void CheckMosaic(const MosaicState& state, const HeadlessResultWindow& result, const TPicture& picture) {
  if (state.MessageMode == 1)
    throw Exception("The grid was not accepted: " + OneLine(result.MessageText()));
  const FragmentList& list = result.Fragments();
  if (list.CutCount != state.FragmentCount)
    throw Exception("Only " + std::to_string(list.CutCount) + " of " +
                    std::to_string(state.FragmentCount) + " fragments were cut");
  const TPicture& preview = result.Preview();
  if (preview.Width() != picture.Width() + state.GridColumns - 1 ||
      preview.Height() != picture.Height() + state.GridRows - 1)
    throw Exception("The preview was not built");
}

int Run(const std::string& picture_arg, const std::string& columns, const std::string& rows,
        const std::string& out_arg) {
  std::filesystem::create_directories(out_arg);
  const std::string exe_name = (std::filesystem::canonical(out_arg) / "mosaic").string();
  const std::string picture_path = std::filesystem::absolute(picture_arg).string();

  HeadlessApplication app(exe_name);
  MosaicState state;
  TPicture picture;
  HeadlessMainWindow main_window(columns, rows, picture);
  HeadlessResultWindow result(state, picture, app);

  const auto start = BenchClock::now();
  OpenPicture(state, picture, picture_path);
  const auto opened = BenchClock::now();

  OkButtonClick(state, main_window, result);
  const auto accepted = BenchClock::now();
  CheckMosaic(state, result, picture);
  // The clock is read last in the pause after the final fragment.
  const auto cut = app.Readings() > 0 ? app.LastReading() : opened;

  SaveFragments(state, result.Fragments(), result, app);
  const auto saved = BenchClock::now();

  std::printf("picture %s: %d x %d, grid %d x %d, %d fragments of %d x %d\n",
              picture_path.c_str(), picture.Width(), picture.Height(), state.GridColumns,
              state.GridRows, state.FragmentCount, result.Fragments().TileWidth,
              result.Fragments().TileHeight);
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
  std::printf("fragments written to %s\n", OutputFolder(app).c_str());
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
