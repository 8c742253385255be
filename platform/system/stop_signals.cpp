#include "platform/system/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace mosaic {

namespace {

// Every signal whose default action ends the process, but SIGKILL and SIGSTOP (which
// cannot be caught) and those that report a fault of the program itself (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), after which nothing can be trusted
// to clean up. Real-time signals are not sent to end programs.
constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,   SIGQUIT, SIGALRM, SIGUSR1,
                                SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPWR};

// Written by the handler, read by every thread: it must be lock-free to be safe in a
// handler, and atomic for the threads.
std::atomic<int> recorded{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Record(int number) { recorded.store(number, std::memory_order_relaxed); }

}  // namespace

void CatchStopSignals() {
  for (const int number : kStopSignals) {
    struct sigaction old {};
    if (::sigaction(number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = Record;
    ::sigemptyset(&action.sa_mask);
    // The work goes on to its next step, where it looks at the record; a system call
    // the signal interrupted resumes instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
  }
}

int StopSignal() { return recorded.load(std::memory_order_relaxed); }

void ThrowIfStopped() {
  if (StopSignal() != 0) throw EStopped();
}

void EndByStopSignal() {
  const int number = StopSignal();
  if (number == 0) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(number, &action, nullptr);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(number);
}

void RecordStopSignalForTesting(int number) { Record(number); }

}  // namespace mosaic
