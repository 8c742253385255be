// The stop signals: recorded, not acted on, by the handler; raised again with their
// default action at the end; left alone when the process started with them ignored.
// Each case runs in a child process of its own (a death test), for signal dispositions
// belong to the whole process.
#include "platform/system/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

using namespace mosaic;

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// 0 when a stop signal raised after CatchStopSignals is recorded, EStopped raised for
// it, and the process still runs; a number saying which check failed otherwise.
int RecordedAndRaised(int signal) {
  CatchStopSignals();
  if (StopSignal() != 0) return 1;
  ThrowIfStopped();
  ::raise(signal);
  if (StopSignal() != signal) return 2;
  try {
    ThrowIfStopped();
  } catch (const EStopped&) {
    return 0;
  }
  return 3;
}

TEST(StopSignals, AreRecordedAndStopTheWorkAtItsNextStep) {
  for (const int signal : kStopSignals) {
    EXPECT_EXIT(::_exit(RecordedAndRaised(signal)), testing::ExitedWithCode(0), "") << strsignal(signal);
  }
}

TEST(StopSignals, EndTheProcessByTheSameSignalAtTheEnd) {
  for (const int signal : kStopSignals) {
    EXPECT_EXIT(
        {
          CatchStopSignals();
          ::raise(signal);
          EndByStopSignal();
          ::_exit(3);
        },
        testing::KilledBySignal(signal), "")
        << strsignal(signal);
  }
}

TEST(StopSignals, WithoutOneTheEndReturns) {
  EXPECT_EXIT(
      {
        CatchStopSignals();
        ThrowIfStopped();
        EndByStopSignal();
        ::_exit(StopSignal() == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// nohup and a shell's background jobs start a program with signals ignored, which it
// must keep ignoring.
TEST(StopSignals, ThoseIgnoredAtStartStayIgnored) {
  for (const int signal : kStopSignals) {
    EXPECT_EXIT(
        {
          ::signal(signal, SIG_IGN);
          CatchStopSignals();
          ::raise(signal);
          EndByStopSignal();
          ::_exit(StopSignal() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << strsignal(signal);
  }
}

// Of several stop signals, the process ends by the last one recorded.
TEST(StopSignals, TheLastOfSeveralEndsTheProcess) {
  EXPECT_EXIT(
      {
        CatchStopSignals();
        ::raise(SIGHUP);
        ::raise(SIGTERM);
        EndByStopSignal();
        ::_exit(3);
      },
      testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
