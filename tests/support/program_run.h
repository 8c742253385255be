// Running a program of the project as a script would: in a folder of the test's, with
// standard input empty and standard output and error caught in files, so that neither
// is a terminal.
#pragma once

#include <string>
#include <vector>

namespace mosaic {

struct ProgramOutcome {
  int status = -1;  // the exit status; -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` (each passed as it is, whatever it holds) in `folder`;
// its output is caught in files of its own, removed once read.
ProgramOutcome RunProgram(const std::string& program, const std::string& folder,
                          const std::vector<std::string>& arguments);

// The same, through env(1) with `environment` as its arguments ("-u", "LANGUAGE",
// "LANG=C"): the program's environment is the test's with those changes.
ProgramOutcome RunProgram(const std::string& program, const std::string& folder,
                          const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

// The whole contents of the file at `path`; "" when it cannot be read.
std::string TextOf(const std::string& path);

}  // namespace mosaic
