/*
 * Turns the arguments into one CommandLine value and reads the folder that relative names are
 * joined to. Parsing runs left to right and returns at the first help, version or error, dropping
 * a file already taken. If nothing stops it, the result is a run with at most one file.
 */
#include "ui/command_line.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace mosaic {

namespace {

std::string Absolute(const std::string& file, const std::string& working_folder) {
  // The name must not be empty, since front() needs a character; the parser rejects empty
  // arguments first. Without a working folder a relative name stays relative.
  if (file.front() == '/' || working_folder.empty()) return file;
  return working_folder.back() == '/' ? working_folder + file : working_folder + '/' + file;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const std::string& working_folder) {
  // A command line that asks for something else than a run names no file.
  const auto other = [](CommandLine::Action action, std::string error = {}, bool unknown_option = false) {
    CommandLine line;
    line.action = action;
    line.error = std::move(error);
    line.unknown_option = unknown_option;
    return line;
  };
  CommandLine line;
  bool options = true;
  for (const std::string& argument : arguments) {
    // Only the first "--" is dropped; a second one is taken as a file name.
    if (options && argument == "--") {
      options = false;
    } else if (options && argument == "--help") {
      return other(CommandLine::Action::Help);
    } else if (options && argument == "--version") {
      // A lone "-" has size 1, so it passes the option test below and counts as a file name.
      return other(CommandLine::Action::Version);
    } else if (options && argument.size() > 1 && argument.front() == '-') {
      return other(CommandLine::Action::UsageError, "unknown option " + argument, true);
    } else if (argument.empty()) {
      return other(CommandLine::Action::UsageError, "empty file name");
    } else if (line.file) {
      return other(CommandLine::Action::UsageError, "one picture file at a time");
    } else {
      line.file = Absolute(argument, working_folder);
    }
  }
  return line;
}

std::string WorkingFolder() {
  // getcwd with a null buffer allocates one of the needed size (glibc).
  const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
  return folder != nullptr ? std::string(folder.get()) : std::string();
}

}  // namespace mosaic
