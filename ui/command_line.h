// The tool's command line: `mosaic [FILE]`. FILE is a picture to open at start-up, as
// if it had been chosen in the open dialog (a file manager's "Open with" passes it);
// --help and --version print to standard output. Qt's own options (-platform, -style,
// ...) are taken off by the application object before this reads what is left.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mosaic {

struct CommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  // The picture to open, as the file system names it (bytes, not necessarily UTF-8),
  // made absolute against the working folder.
  std::optional<std::string> file;
  std::string error;  // what is wrong with the command line, for UsageError
  // The error is an option the tool does not know; before the application object has
  // taken Qt's options off, it may be one of those.
  bool unknown_option = false;
};

// Reads the arguments after the program's name. A relative FILE is taken relative to
// `working_folder` (read at start-up, before any thread runs). "--" ends the options,
// so a file whose name starts with "-" can be given after it.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const std::string& working_folder);

// The working folder of the process as the file system names it; empty when it cannot
// be read. Call it before any thread starts: the working folder belongs to the process.
std::string WorkingFolder();

}  // namespace mosaic
