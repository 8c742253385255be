// The stop signals: recorded, not acted on, by the handler; raised again with their
// default action at the end; left alone when the process started with them ignored.
// Each case runs in a child process of its own (a death test), for signal dispositions
// belong to the whole process.
#include "platform/system/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace mosaic;

namespace {

// The stop signals whose default action ends the process without a core dump; the
// others (SIGQUIT, SIGXCPU, SIGXFSZ) are only recorded here, for their end would leave
// a core file behind.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,   SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM, SIGPWR};
constexpr int kDumpingSignals[] = {SIGQUIT, SIGXCPU, SIGXFSZ};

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
  std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
  signals.insert(signals.end(), std::begin(kDumpingSignals), std::end(kDumpingSignals));
  for (const int signal : signals) {
    EXPECT_EXIT(::_exit(RecordedAndRaised(signal)), testing::ExitedWithCode(0), "") << strsignal(signal);
  }
}

TEST(StopSignals, EndTheProcessByTheSameSignalAtTheEnd) {
  for (const int signal : kEndingSignals) {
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
  for (const int signal : kEndingSignals) {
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
