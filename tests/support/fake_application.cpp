#include "support/fake_application.h"

#include <stdexcept>

namespace mosaic {

namespace {
// A pause that never ends would hang the test; fail it instead.
constexpr int kMaxEventCalls = 1'000'000;
}  // namespace

void FakeApplication::RunHook() {
  if (wait_calls_ + process_calls_ > kMaxEventCalls) throw std::logic_error("the event pump never stops");
  if (hook_) hook_();
}

void FakeApplication::ProcessMessages() {
  ++process_calls_;
  RunHook();
}

void FakeApplication::WaitMessages(uint32_t milliseconds) {
  ++wait_calls_;
  RunHook();
  const uint32_t step = tick_step_ != 0 ? tick_step_ : milliseconds;
  waited_ms_ += step;
  tick_ += step;  // wraps like the real 32-bit clock
}

}  // namespace mosaic
