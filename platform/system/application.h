// TApplication: what the system's operations need of the running application: its
// executable, its event pump and its termination flag. The real one is QtApplication;
// tests and the benchmark driver use their own, so the operations run with no window.
#pragma once

#include <cstdint>
#include <string>

namespace mosaic {

class TApplication {
 public:
  virtual ~TApplication() = default;

  // The full real path of the running executable.
  virtual std::string ExeName() const = 0;

  // Set once the application has been told to end (its main window closed).
  virtual bool Terminated() const = 0;

  // Handles all pending events and returns.
  virtual void ProcessMessages() = 0;

  // Handles events as they arrive for up to `milliseconds`, sleeping while there are
  // none; returns early after handling at least one event.
  virtual void WaitMessages(uint32_t milliseconds) = 0;

  // The clock the pauses are measured with (see GetTickCount).
  virtual uint32_t TickCount() const = 0;
};

}  // namespace mosaic
