// Stopping a run on the signals that ask a program to end (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE, and the others that end a program by default but for SIGKILL and those of a
// fault: SIGQUIT, SIGALRM, SIGXCPU, ...), as GNU sort does: the handler only records
// the signal; the work sees the record at its next step (ThrowIfStopped), unwinds and
// removes what it had begun; once every thread has ended, EndByStopSignal restores the
// signal's default action and raises it again, so the parent's wait sees how the
// process ended (128 + signal in a shell).
//
// Signal dispositions belong to the whole process: CatchStopSignals must run before
// any thread starts, and EndByStopSignal only after every thread has ended.
#pragma once

#include "platform/base/errors.h"

namespace mosaic {

// The work was stopped by a signal: the silent error, reported by no message.
class EStopped : public Exception {
 public:
  EStopped() : Exception("Stopped by a signal") {}
};

// Installs the recording handler for each stop signal, except those the process was
// started with ignored (nohup, a shell's background job), which stay ignored.
void CatchStopSignals();

// The stop signal recorded, 0 when none was. Safe from any thread.
int StopSignal();

// Raises EStopped once a stop signal has been recorded. Safe from any thread.
void ThrowIfStopped();

// When a stop signal was recorded: restores its default action and raises it, which
// ends the process; returns when none was.
void EndByStopSignal();

// For tests: records the signal `number` as the handler would.
void RecordStopSignalForTesting(int number);

}  // namespace mosaic
