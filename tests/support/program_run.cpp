#include "support/program_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mosaic {

namespace {

// `text` as one word of the shell, whatever it holds.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped one and
  // reopens them: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A new empty file for one stream of one run: in the temporary folder, or, for a run
// as another user who may not write there, in the folder above `folder`.
std::string OutputFile(const std::string& folder) {
  for (const std::string& place : {std::filesystem::temp_directory_path().string(), folder + "/.."}) {
    std::string path = place + "/.mosaic-program-run-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) continue;
    ::close(fd);
    return path;
  }
  throw std::runtime_error("Cannot create a file for a program's output beside " + folder);
}

}  // namespace

ProgramOutcome RunProgram(const std::string& program, const std::string& folder,
                          const std::vector<std::string>& arguments) {
  return RunProgram(program, folder, arguments, {});
}

ProgramOutcome RunProgram(const std::string& program, const std::string& folder,
                          const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
  std::string command = "cd " + Quoted(folder) + " && ";
  if (!environment.empty()) {
    command += "env";
    for (const std::string& setting : environment) command += " " + Quoted(setting);
    command += " ";
  }
  command += Quoted(program);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  // Files of this run's own, outside the folders a test looks at, so that runs side by
  // side (ctest -j) never read each other's output.
  const std::string out = OutputFile(folder), err = OutputFile(folder);
  command += " < /dev/null > " + Quoted(out) + " 2> " + Quoted(err);
  const int status = std::system(command.c_str());
  ProgramOutcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, TextOf(out), TextOf(err)};
  ::unlink(out.c_str());
  ::unlink(err.c_str());
  return outcome;
}

std::string TextOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace mosaic
