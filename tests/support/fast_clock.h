// An application object for the window tests whose clock runs fast: a wait handles the
// events that are pending and lets the clock jump by the time it was asked to wait, so
// the pause after each fragment of a cutting costs nothing. The event pump, the
// executable's name and the termination flag are the real ones. For the tests that
// are not about the pause; those keep the real clock.
#pragma once

#include <cstdint>

#include "ui/application_object.h"

namespace mosaic {

class FastClockApplication : public QtApplication {
 public:
  void WaitMessages(uint32_t milliseconds) override {
    ProcessMessages();
    tick_ += milliseconds;  // wraps like the real 32-bit clock
  }
  uint32_t TickCount() const override { return tick_; }

 private:
  uint32_t tick_ = 0;
};

// The windows run with a FastClockApplication of their own while this lives.
class FastClock {
 public:
  FastClock() { SetApplication(&application_); }
  ~FastClock() { SetApplication(nullptr); }
  FastClock(const FastClock&) = delete;
  FastClock& operator=(const FastClock&) = delete;

 private:
  FastClockApplication application_;
};

}  // namespace mosaic
