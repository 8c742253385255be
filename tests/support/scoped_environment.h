// An environment variable set to a value, or unset, for the lifetime of an object; the
// previous state comes back when it is destroyed.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace mosaic {

class ScopedEnvironment {
 public:
  // `value` none: the variable is unset.
  ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    Put(value);
  }
  ~ScopedEnvironment() { Put(previous_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Put(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace mosaic
