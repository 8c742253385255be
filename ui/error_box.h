// The standard error box, and the wrapper every event handler runs through so that no
// exception crosses Qt's event loop: the handler stops, the box shows the message and
// the window goes on as it was.
#pragma once

#include <exception>
#include <functional>
#include <new>
#include <string>

#include "platform/base/errors.h"

namespace mosaic {

// A modal critical box titled "mosaic" with an OK button and ErrorBoxText(message).
void ShowErrorBox(const std::string& message);

// Tests record the shown texts instead of opening a box; an empty function restores
// the real box.
void SetErrorBoxSink(std::function<void(const std::string&)> sink);

template <class Handler>
void RunHandler(Handler&& handler) {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    ShowErrorBox("Out of memory");
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());
  } catch (...) {
    ShowErrorBox("Unknown error");
  }
}

}  // namespace mosaic
