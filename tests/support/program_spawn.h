// A program of the project started in the background, for tests that act on it while
// it runs (signal it, stop it, start another beside it). It starts as a shell starts a
// program in the foreground: every signal at its default action and none blocked,
// whatever the test runner left; standard input empty, standard output and error in
// files of the test's.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mosaic {

class SpawnedProgram {
 public:
  // Starts `program` with `arguments`; its output goes to `out_path` and `err_path`,
  // or its standard error to the descriptor `err_fd` when that is not -1 (a pipe).
  // Fails the test (ADD_FAILURE) when it cannot start.
  SpawnedProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& out_path,
                 const std::string& err_path, int err_fd = -1);
  // Kills the program (SIGKILL) when it still runs, and waits for it.
  ~SpawnedProgram();
  SpawnedProgram(const SpawnedProgram&) = delete;
  SpawnedProgram& operator=(const SpawnedProgram&) = delete;

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }

  // Sends `signal` to the program.
  void Signal(int signal) const;

  // True while it has not ended (a stopped program has not).
  bool Running();

  // Waits for its end; its wait status (WIFEXITED, WIFSIGNALED, ...).
  int Wait();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace mosaic
