// The progress line of a batch on a terminal: pictures done and fragments written,
// redrawn in place at most ten times a second. Messages go through it, so that a
// message never lands inside the line. Safe to call from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace mosaic {

class ProgressLine {
 public:
  // `shown`: standard error is a terminal and the user has not asked for quiet.
  ProgressLine(bool shown, std::size_t pictures) : shown_(shown), pictures_(pictures) {}
  ~ProgressLine();

  void FragmentWritten();
  void PictureDone();
  // Writes one line to standard error, above the progress line.
  void Report(const std::string& line);

 private:
  void Draw(bool now);  // with mutex_ held

  const bool shown_;
  const std::size_t pictures_;
  std::mutex mutex_;
  std::size_t done_ = 0;
  int64_t fragments_ = 0;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace mosaic
