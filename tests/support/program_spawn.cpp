/*
 * Starts a child process with posix_spawn and keeps track of it until it has been reaped. The
 * process id is set only when the start succeeds; without it the other methods neither signal nor
 * wait. Running and Wait share a saved wait status and a flag: once either has reaped the child,
 * no signal is sent to an id the system may have given to another process.
 */
#include "support/program_spawn.h"

#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

namespace mosaic {

namespace {

// posix_spawn's objects, freed on every path out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
};

}  // namespace

SpawnedProgram::SpawnedProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& out_path, const std::string& err_path, int err_fd) {
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0666);
  if (err_fd >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, err_fd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0666);
  }
  // A runner may leave signals ignored or blocked (a background job ignores SIGINT):
  // the program gets what a shell's foreground program gets.
  sigset_t every, none;
  sigfillset(&every);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attributes, &every);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  // Without these flags posix_spawn ignores both signal sets.
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These point into `words`, which must not change before the spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  // posix_spawn returns the error number itself, not -1 with errno.
  if (error != 0) {
    ADD_FAILURE() << "Cannot start " << program << ": " << std::strerror(error);
    return;
  }
  pid_ = pid;
}

SpawnedProgram::~SpawnedProgram() {
  if (!Started() || reaped_) return;
  ::kill(pid_, SIGKILL);
  // Reaps the killed child, which would otherwise stay a zombie while the test process lives.
  Wait();
}

void SpawnedProgram::Signal(int signal) const {
  if (Started() && !reaped_) ::kill(pid_, signal);
}

bool SpawnedProgram::Running() {
  if (!Started() || reaped_) return false;
  int status = 0;
  const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
  // waitpid gives 0 while the child lives, also when it is stopped, since WUNTRACED is not asked
  // for.
  if (ended != pid_) return true;
  reaped_ = true;
  status_ = status;
  return false;
}

int SpawnedProgram::Wait() {
  if (!Started() || reaped_) return status_;
  int status = 0;
  // A signal handled in the test process can interrupt the wait, which then starts again.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  status_ = status;
  return status_;
}

}  // namespace mosaic
