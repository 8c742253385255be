// What each test function of a window test program runs in: TMPDIR pointed at a fresh
// folder, a folder for its pictures and the two real windows. Started from init() and
// finished from cleanup().
#pragma once

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/window_pair.h"

namespace mosaic {

class WindowTestRun {
 public:
  void Start() {
    tmp_ = std::make_unique<ScopedTmpDir>();
    pictures_ = std::make_unique<TempFolder>();
    windows_ = std::make_unique<WindowPair>();
  }

  // Closes the windows, which must have deleted every temporary file they made, and
  // removes the folders.
  void Finish() {
    windows_.reset();
    QCOMPARE(tmp_->Folder().Entries(), std::vector<std::string>{});
    tmp_.reset();
    pictures_.reset();
  }

  const TempFolder& Pictures() const { return *pictures_; }
  const WindowPair& Windows() const { return *windows_; }

 private:
  std::unique_ptr<ScopedTmpDir> tmp_;
  std::unique_ptr<TempFolder> pictures_;
  std::unique_ptr<WindowPair> windows_;
};

}  // namespace mosaic
