// Running a piece of a test in a child process without the rights of root, so that
// folder permissions refuse it as they refuse a user.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace mosaic {

// "nobody", whose account names the home folder /nonexistent.
inline constexpr uid_t kNobody = 65534;

// Runs `action` in a forked child, as the user and group `uid` when this runs as root
// (else as this user), and returns the text it returned; "(child failed)" when the
// child could not change its user or ended otherwise.
std::string RunUnprivileged(const std::function<std::string()>& action, uid_t uid = kNobody);

}  // namespace mosaic
