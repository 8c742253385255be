#include "support/unprivileged_run.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/file_release.h"

namespace mosaic {

std::string RunUnprivileged(const std::function<std::string()>& action, uid_t uid) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "(no pipe)";
  // The child has only the forking thread: a lock another thread held at the fork (the
  // memory allocator's, say) would stay held in the child for ever. The helper that frees
  // the contents of deleted files (the cutting's temporary preview file) is the one
  // thread a test leaves running, so it is finished first.
  FinishFileReleases();
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(2);
    const std::string message = action();
    const ssize_t written = write(pipe_ends[1], message.data(), message.size());
    _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 3);
  }
  close(pipe_ends[1]);
  std::string message;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) message.append(buffer, got);
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "(child failed)";
}

}  // namespace mosaic
