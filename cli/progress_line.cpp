/*
 * Keeps the counts of a batch and draws them over one terminal line, with a mutex serialising
 * counting and writing. When the line is not shown, the counters stay untouched and only Report
 * writes.
 */
#include "cli/progress_line.h"

#include <cstdio>

namespace mosaic {

namespace {

constexpr std::chrono::milliseconds kRedrawEvery{100};

// Back to the line's start and clear it.
constexpr const char* kClear = "\r\033[K";

}  // namespace

ProgressLine::~ProgressLine() {
  if (drawn_) std::fputs(kClear, stderr);
}

void ProgressLine::FragmentWritten() {
  if (!shown_) return;
  const std::lock_guard lock(mutex_);
  ++fragments_;
  Draw(false);
}

void ProgressLine::PictureDone() {
  if (!shown_) return;
  const std::lock_guard lock(mutex_);
  ++done_;
  Draw(true);
}

void ProgressLine::Report(const std::string& line) {
  const std::lock_guard lock(mutex_);
  // Clear, message and redraw happen under one lock, so no other thread's drawing falls between
  // them.
  if (drawn_) std::fputs(kClear, stderr);
  std::fputs((line + "\n").c_str(), stderr);
  if (drawn_) Draw(true);
}

void ProgressLine::Draw(bool now) {
  const auto time = std::chrono::steady_clock::now();
  // A skipped redraw loses nothing: the count is already raised and appears with the next drawing.
  if (!now && time - last_ < kRedrawEvery) return;
  last_ = time;
  std::fprintf(stderr, "%smosaic-cut: %zu of %zu pictures, %lld fragments written", kClear, done_, pictures_,
               static_cast<long long>(fragments_));
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace mosaic
