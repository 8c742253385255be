// The two windows, the shared state and the application wired together as the real
// windows wire them: the result window's show handler builds the message or the
// mosaic (creating the fragment list and cutting), "принять" runs the acceptance.
#pragma once

#include <memory>
#include <string>

#include "core/mosaic_state.h"
#include "platform/graphics/graphic.h"
#include "support/fake_application.h"
#include "support/fake_windows.h"

namespace mosaic {

struct MosaicRig {
  explicit MosaicRig(std::string exe_name);

  // Opens a picture in the main window.
  void Open(std::unique_ptr<TGraphic> graphic);
  // Types the two grid texts and presses "принять".
  void Accept(std::string columns, std::string rows);

  MosaicState state;
  FakeMainWindow main;
  FakeResultWindow result;
  FakeApplication app;
};

}  // namespace mosaic
