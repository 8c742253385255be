#include "support/program_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mosaic {

namespace {

// `text` as one word of the shell, whatever it holds.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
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
  const std::string out = folder + "/../stdout.txt", err = folder + "/../stderr.txt";
  command += " < /dev/null > " + Quoted(out) + " 2> " + Quoted(err);
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, TextOf(out), TextOf(err)};
}

std::string TextOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace mosaic
