// The progress line of a batch on a terminal, as GNU tools draw one: the pictures
// done of all, the fragments written of those whose grids are known, and the share
// of the whole batch done, redrawn in place at most ten times a second, fitted to the
// terminal's width (read at each drawing, so a resized window is followed) and cleared
// at the end. Messages go through it, so that a message never lands inside the line.
// Safe to call from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace mosaic {

// What the line tells.
struct Progress {
  std::size_t pictures = 0;
  std::size_t done = 0;      // pictures cut or failed
  int64_t written = 0;       // fragments written
  int64_t known = 0;         // fragments of the grids known so far
  int percent = 0;           // of the whole batch
};

// The line for `progress` in at most `columns` characters: the fullest of its forms
// that fits ("mosaic-cut: 3/10 pictures, 1234/2400 fragments, 30%", then shorter
// ones down to "30%"), cut at the width when even that does not fit. A batch of one
// picture leaves the pictures out.
std::string ProgressText(const Progress& progress, int columns);

class ProgressLine {
 public:
  // `shown`: the user has not asked for quiet and TerminalTakesLine().
  ProgressLine(bool shown, std::size_t pictures);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Standard error is a terminal that can redraw a line: not TERM=dumb (nor a TERM
  // that is unset), which would show each drawing as text. Reads the environment:
  // call it before any thread starts.
  static bool TerminalTakesLine();

  // Picture `picture` (its index in the batch) is cut into `fragments` fragments.
  void GridKnown(std::size_t picture, int64_t fragments);
  void FragmentWritten(std::size_t picture);
  // Picture `picture` is cut, or has failed.
  void PictureDone(std::size_t picture);
  // Picture `picture` is to be cut again from its start: what it had counted is taken
  // back.
  void PictureRestarted(std::size_t picture);
  // Writes one line to standard error, above the progress line.
  void Report(const std::string& line);

 private:
  struct PictureCount {
    int64_t written = 0;
    int64_t fragments = 0;  // 0 until the grid is known
  };

  void Draw(bool now);  // with mutex_ held

  const bool shown_;
  std::mutex mutex_;
  std::vector<PictureCount> counts_;
  Progress progress_;
  // The sum of the shares done of the pictures under way, for the percentage.
  double under_way_ = 0;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace mosaic
