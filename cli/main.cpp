// mosaic-cut: the windows' cutting for scripts and batches. Sets the locale for its
// messages, the handlers of the stop signals and parses its command line before any
// thread starts; nothing else of the process's state (umask, working folder) is changed.
#include <cstdio>
#include <new>
#include <string>

#include "cli/arguments.h"
#include "cli/batch.h"
#include "cli/texts.h"
#include "cli/translation.h"

namespace {

// A usage error's line (none when getopt_long has printed its own) and the hint.
int UsageFailure(const mosaic::UsageError& error) {
  using namespace mosaic;
  if (*error.what() != '\0') std::fprintf(stderr, "%s: %s\n", kProgramName.data(), error.what());
  std::fprintf(stderr, "%s\n", _(kUsageHint));
  return 2;
}

}  // namespace
#include "platform/system/stop_signals.h"

namespace {

int Run(int argc, char** argv) {
  using namespace mosaic;
  UseTranslations();
  CutArguments arguments;
  try {
    arguments = ParseArguments(argc, argv);
  } catch (const UsageError& error) {
    return UsageFailure(error);
  }
  switch (arguments.action) {
    case CutArguments::Action::Help:
      std::fputs(HelpText().c_str(), stdout);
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
    return UsageFailure(error);
  } catch (const std::bad_alloc&) {
    // What the batch does around its pictures found no memory: told in words that take none.
    std::fprintf(stderr, "%s: Not enough memory\n", kProgramName.data());
    return 1;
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
