#include "ui/folder_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/base/errors.h"
#include "platform/system/errno_text.h"
#include "ui/error_box.h"
#include "ui/texts.h"

extern char** environ;

namespace mosaic {

namespace {

constexpr char kOpener[] = "xdg-open";

// The opener is asked whether it has ended after 25 ms, then ever less often, at
// least once a second: a failure shows at once, and an opener that waits for the file
// manager costs next to nothing.
constexpr int kFirstPoll = 25;
constexpr int kLongestPoll = 1000;

std::string NotOpened(const std::string& folder, const std::string& reason) {
  return std::string(kFolderNotOpened) + folder + std::string(kNoFileManager) + " (" + reason + ")";
}

// Why an opener that ended with `status` took nothing; "" when it succeeded.
std::string Failure(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == 0 ? "" : std::string(kOpener) + " ended with exit status " +
                                               std::to_string(WEXITSTATUS(status));
  }
  return std::string(kOpener) + " was ended by signal " + std::to_string(WTERMSIG(status));
}

// Waits for the opener `pid` without holding up the windows, reaps it once it has
// ended and shows the error box when it failed. The polling ends with the application.
void Watch(pid_t pid, const std::string& folder, int interval) {
  QTimer::singleShot(interval, QCoreApplication::instance(), [pid, folder, interval] {
    RunHandler([&] {
      int status = 0;
      const pid_t ended = ::waitpid(pid, &status, WNOHANG);
      if (ended == 0 || (ended < 0 && errno == EINTR)) return Watch(pid, folder, std::min(2 * interval, kLongestPoll));
      if (ended != pid) return;  // reaped by someone else: nothing to tell
      if (const std::string failure = Failure(status); !failure.empty()) throw EInOutError(NotOpened(folder, failure));
    });
  });
}

// The attributes of the opener's process: no blocked signals and every signal's
// default action, whatever this process has set for itself.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t set;
    sigemptyset(&set);
    posix_spawnattr_setsigmask(&attributes_, &set);
    sigfillset(&set);
    posix_spawnattr_setsigdefault(&attributes_, &set);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace

std::string FileUrl(const std::string& path) {
  return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/").toStdString();
}

void OpenFolder(const std::string& folder) {
  std::string program = kOpener;
  std::string url = FileUrl(folder);
  char* arguments[] = {program.data(), url.data(), nullptr};
  const SpawnAttributes attributes;
  pid_t pid = 0;
  if (const int error = ::posix_spawnp(&pid, kOpener, nullptr, attributes.get(), arguments, environ); error != 0) {
    throw EInOutError(NotOpened(folder, "cannot start " + program + ": " + ErrnoText(error)));
  }
  Watch(pid, folder, kFirstPoll);
}

}  // namespace mosaic
