#include "ui/command_line.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace mosaic {

namespace {

std::string Absolute(const std::string& file, const std::string& working_folder) {
  if (file.front() == '/' || working_folder.empty()) return file;
  return working_folder.back() == '/' ? working_folder + file : working_folder + '/' + file;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const std::string& working_folder) {
  CommandLine line;
  bool options = true;
  for (const std::string& argument : arguments) {
    if (options && argument == "--") {
      options = false;
    } else if (options && argument == "--help") {
      line.action = CommandLine::Action::Help;
      return line;
    } else if (options && argument == "--version") {
      line.action = CommandLine::Action::Version;
      return line;
    } else if (options && argument.size() > 1 && argument.front() == '-') {
      line.action = CommandLine::Action::UsageError;
      line.error = "unknown option " + argument;
      line.unknown_option = true;
      return line;
    } else if (argument.empty()) {
      line.action = CommandLine::Action::UsageError;
      line.error = "empty file name";
      return line;
    } else if (line.file) {
      line.action = CommandLine::Action::UsageError;
      line.error = "one picture file at a time";
      return line;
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
