/*
 * Keeps one progress line on stderr, redrawn in place as pictures are cut. Events update the
 * per-picture counts and the totals under one mutex, and Draw turns these into a percentage and
 * the longest text the terminal has room for. GridKnown has to come before a picture's fragments
 * for them to move the percentage.
 */
#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "cli/texts.h"
#include "cli/translation.h"

namespace mosaic {

namespace {

constexpr std::chrono::milliseconds kRedrawEvery{100};

// Back to the line's start and clear it.
constexpr const char* kClear = "\r\033[K";

// The width of a terminal that does not tell its own.
constexpr int kUsualColumns = 80;

// Characters, not bytes: a translated line holds letters of two bytes in UTF-8.
std::size_t CharacterCount(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
  // characters.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `count` characters of `text`.
std::string FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  // Stops at the first byte of the character after the last one wanted, so no character is split:
  // two characters of "aéb" are three bytes.
  for (std::size_t seen = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return std::string(text.substr(0, end));
}

// The terminal's width now; the last column is left free, where some terminals would
// wrap the line.
int Columns() {
  winsize size{};
  const int columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : kUsualColumns;
  return columns - 1;
}

}  // namespace

// Forms run from longest to shortest and the first that fits is returned: "mosaic-cut: 12/40
// fragments, 30%" takes 32 characters, so 25 columns get it without the program's name. If even
// the bare percentage is too wide, it is cut.
std::string ProgressText(const Progress& p, int columns) {
  if (columns <= 0) return "";
  const auto pictures = static_cast<unsigned long>(p.pictures), done = static_cast<unsigned long>(p.done);
  const auto written = static_cast<long long>(p.written), known = static_cast<long long>(p.known);
  const std::string program(kProgramName);
  std::vector<std::string> forms;
  if (p.pictures > 1) {
    forms.push_back(Formatted(_("%1$s: %2$lu/%3$lu pictures, %4$lld/%5$lld fragments, %6$d%%"), program.c_str(), done,
                              pictures, written, known, p.percent));
    forms.push_back(Formatted(_("%1$lu/%2$lu pictures, %3$lld/%4$lld fragments, %5$d%%"), done, pictures, written,
                              known, p.percent));
    forms.push_back(Formatted(_("%1$d%%, %2$lu/%3$lu pictures"), p.percent, done, pictures));
  } else {
    forms.push_back(
        Formatted(_("%1$s: %2$lld/%3$lld fragments, %4$d%%"), program.c_str(), written, known, p.percent));
    forms.push_back(Formatted(_("%1$lld/%2$lld fragments, %3$d%%"), written, known, p.percent));
  }
  forms.push_back(Formatted("%d%%", p.percent));
  for (const std::string& form : forms) {
    if (CharacterCount(form) <= static_cast<std::size_t>(columns)) return form;
  }
  return FirstCharacters(forms.back(), static_cast<std::size_t>(columns));
}

ProgressLine::ProgressLine(bool shown, std::size_t pictures) : shown_(shown), counts_(pictures) {
  progress_.pictures = pictures;
}

// Leaves the cursor on an empty line, so later output does not run into the progress text.
ProgressLine::~ProgressLine() {
  if (drawn_) std::fputs(kClear, stderr);
}

bool ProgressLine::TerminalTakesLine() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDERR_FILENO) == 1 && term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

void ProgressLine::GridKnown(std::size_t picture, int64_t fragments) {
  if (!shown_) return;
  const std::lock_guard lock(mutex_);
  counts_[picture].fragments = fragments;
  // Nothing is drawn here; the new total appears with the next draw.
  progress_.known += fragments;
}

void ProgressLine::FragmentWritten(std::size_t picture) {
  if (!shown_) return;
  const std::lock_guard lock(mutex_);
  PictureCount& count = counts_[picture];
  ++count.written;
  ++progress_.written;
  // under_way_ sums the finished shares of pictures not yet done: each of 4 fragments adds 0.25.
  // An unknown grid adds nothing, which also avoids dividing by zero.
  if (count.fragments > 0) under_way_ += 1.0 / static_cast<double>(count.fragments);
  Draw(false);
}

void ProgressLine::PictureDone(std::size_t picture) {
  if (!shown_) return;
  const std::lock_guard lock(mutex_);
  const PictureCount& count = counts_[picture];
  // The picture now counts as a whole one in done, so its share is taken back: with 4 of 4
  // written, 1.0 leaves under_way_ as done grows by one.
  if (count.fragments > 0) under_way_ -= static_cast<double>(count.written) / static_cast<double>(count.fragments);
  ++progress_.done;
  Draw(true);
}

void ProgressLine::PictureRestarted(std::size_t picture) {
  if (!shown_) return;
  const std::lock_guard lock(mutex_);
  PictureCount& count = counts_[picture];
  if (count.fragments > 0) under_way_ -= static_cast<double>(count.written) / static_cast<double>(count.fragments);
  progress_.written -= count.written;
  progress_.known -= count.fragments;
  // Zeroed so that a second GridKnown and its fragments are not counted on top of the first
  // attempt's.
  count = {};
}

// Prints even when no progress is shown. Clearing, printing and redrawing under one lock keeps
// another thread's drawing out of the message.
void ProgressLine::Report(const std::string& line) {
  const std::lock_guard lock(mutex_);
  if (drawn_) std::fputs(kClear, stderr);
  std::fputs((line + "\n").c_str(), stderr);
  if (drawn_) Draw(true);
}

// Takes no lock itself: callers hold mutex_. `now` skips the time limit between redraws.
void ProgressLine::Draw(bool now) {
  if (!shown_) return;
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - last_ < kRedrawEvery) return;
  last_ = time;
  // Adding and subtracting fractions can leave a tiny negative sum, hence the floor at zero. With
  // 1 of 2 pictures done and a quarter of the other written, the share is 1.25 / 2, shown as 62%.
  const double share = (static_cast<double>(progress_.done) + std::max(0.0, under_way_)) /
                       static_cast<double>(std::max<std::size_t>(progress_.pictures, 1));
  // The small addition keeps a product such as 28.999999999999996 from being floored to 28.
  progress_.percent = std::clamp(static_cast<int>(std::floor(share * 100.0 + 1e-9)), 0, 100);
  std::fprintf(stderr, "%s%s", kClear, ProgressText(progress_, Columns()).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace mosaic
