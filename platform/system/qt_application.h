// The application object over Qt's running QCoreApplication (or QApplication).
#pragma once

#include "platform/system/application.h"

namespace mosaic {

class QtApplication : public TApplication {
 public:
  std::string ExeName() const override;
  bool Terminated() const override { return terminated_; }
  void ProcessMessages() override;
  void WaitMessages(uint32_t milliseconds) override;
  uint32_t TickCount() const override;

  // Sets the termination flag; the window layer calls it when the main window closes.
  void Terminate() { terminated_ = true; }

 private:
  bool terminated_ = false;
};

}  // namespace mosaic
