// The two windows, the shared state and the application wired together as the real
// windows wire them, through the stand-ins: opening a picture records it as the open
// button does, "принять" runs the acceptance, and the result window's show handler
// builds its content (the message, or the mosaic with its cutting) as the real one does.
#pragma once

#include <memory>
#include <string>

#include "core/mosaic_state.h"
#include "platform/graphics/graphic.h"
#include "support/fake_application.h"
#include "support/fake_windows.h"

namespace mosaic {

struct MosaicRig {
 private:
  // Owns `result`; declared first, so that it is made before `result` refers to it.
  std::unique_ptr<FakeResultWindow> result_window_;

 public:
  // `result_window` stands in for the result window; the benchmark passes one that also
  // times what it is asked to do.
  explicit MosaicRig(std::string exe_name,
                     std::unique_ptr<FakeResultWindow> result_window = std::make_unique<FakeResultWindow>());

  // Opens a picture made in memory in the main window; it has no file name.
  void Open(std::unique_ptr<TGraphic> graphic);
  // Opens the picture file `path` in the main window.
  void OpenFile(const std::string& path);
  // Types the two grid texts and presses "принять".
  void Accept(std::string columns, std::string rows);

  MosaicState state;
  FakeMainWindow main;
  FakeResultWindow& result;
  FakeApplication app;
};

}  // namespace mosaic
