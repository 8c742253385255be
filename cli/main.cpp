// mosaic-cut: the windows' cutting for scripts and batches. Parses its command line and
// runs the batch; nothing of the process's state (locale, umask, working folder) is
// changed, but for the handlers of the stop signals, set before any thread starts.
#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "cli/batch.h"
#include "cli/texts.h"
#include "platform/system/stop_signals.h"

namespace {

int Run(int argc, char** argv) {
  using namespace mosaic;
  CutArguments arguments;
  try {
    arguments = ParseArguments(argc, argv);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "%s: %s\n%s\n", kProgramName.data(), error.what(), kUsageHint.data());
    return 2;
  }
  switch (arguments.action) {
    case CutArguments::Action::Help:
      std::fputs(kHelpText.data(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CutArguments::Action::Version:
      std::printf("%s (mosaic) %s\n", kProgramName.data(), MOSAIC_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CutArguments::Action::Cut:
      break;
  }
  try {
    return RunBatch(arguments);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "%s: %s\n%s\n", kProgramName.data(), error.what(), kUsageHint.data());
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: signal dispositions belong to the whole process.
  mosaic::CatchStopSignals();
  const int status = Run(argc, argv);
  // Every thread has ended: a stop signal that came meanwhile now ends the process.
  mosaic::EndByStopSignal();
  return status;
}
