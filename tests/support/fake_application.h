// A stand-in application object: a clock the test controls, an executable path in a
// temporary folder, a settable termination flag, and an event hook that runs from
// every ProcessMessages and WaitMessages, so a test can act "during the pause".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/system/application.h"

namespace mosaic {

class FakeApplication : public TApplication {
 public:
  explicit FakeApplication(std::string exe_name) : exe_name_(std::move(exe_name)) {}

  std::string ExeName() const override { return exe_name_; }
  bool Terminated() const override { return terminated_; }
  void ProcessMessages() override;
  // Runs the hook, then lets the clock advance by the time asked for (or by the fixed
  // step set with SetTickStep).
  void WaitMessages(uint32_t milliseconds) override;
  uint32_t TickCount() const override { return tick_; }

  void SetTerminated(bool terminated) { terminated_ = terminated; }
  void SetTick(uint32_t tick) { tick_ = tick; }
  void SetTickStep(uint32_t step) { tick_step_ = step; }  // 0: advance as asked
  void SetEventHook(std::function<void()> hook) { hook_ = std::move(hook); }

  int WaitCalls() const { return wait_calls_; }
  int ProcessCalls() const { return process_calls_; }
  uint64_t WaitedMilliseconds() const { return waited_ms_; }

 private:
  void RunHook();

  std::string exe_name_;
  bool terminated_ = false;
  uint32_t tick_ = 0;
  uint32_t tick_step_ = 0;
  std::function<void()> hook_;
  int wait_calls_ = 0;
  int process_calls_ = 0;
  uint64_t waited_ms_ = 0;
};

}  // namespace mosaic
