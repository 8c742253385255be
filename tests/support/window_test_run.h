// What each test function of a window test program runs in: TMPDIR pointed at a fresh
// folder, a folder for its pictures, the two real windows, and a clock that runs fast
// unless the test is about the pause of the cutting and asks for the real one. Started
// from init() and finished from cleanup().
#pragma once

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "support/fast_clock.h"
#include "support/temp_folder.h"
#include "support/window_pair.h"

namespace mosaic {

class WindowTestRun {
 public:
  void Start() {
    tmp_ = std::make_unique<ScopedTmpDir>();
    pictures_ = std::make_unique<TempFolder>();
    clock_ = std::make_unique<FastClock>();
    windows_ = std::make_unique<WindowPair>();
  }

  // For the rest of the test the windows wait the real 10 ms after each fragment.
  void UseRealClock() { clock_.reset(); }

  // Closes the windows, which must have deleted every temporary file they made, and
  // removes the folders.
  void Finish() {
    windows_.reset();
    clock_.reset();
    QCOMPARE(tmp_->Folder().Entries(), std::vector<std::string>{});
    tmp_.reset();
    pictures_.reset();
  }

  const TempFolder& Pictures() const { return *pictures_; }
  const WindowPair& Windows() const { return *windows_; }

 private:
  std::unique_ptr<ScopedTmpDir> tmp_;
  std::unique_ptr<TempFolder> pictures_;
  std::unique_ptr<FastClock> clock_;
  std::unique_ptr<WindowPair> windows_;
};

}  // namespace mosaic
