// The exception classes of the platform layer. Every failure in the system is one of
// these; the window layer turns any of them into the standard error box, so each
// message must say what failed and why, in words a user can act on.
#pragma once

#include <stdexcept>
#include <string>

namespace mosaic {

// Base of every error the system raises on purpose. An error about one file or folder
// keeps its text's parts apart as well ("Cannot read file" PATH ": " REASON), so that a
// command line can name the path once, quoted, while the windows show the whole text.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // The text "ACTION PATH: REASON".
  Exception(const std::string& action, const std::string& path, const std::string& reason)
      : std::runtime_error(action + " " + path + ": " + reason), action_(action), path_(path), reason_(reason) {}

  // The path the text names; empty for a text that names none (then Action and Reason
  // are empty too).
  const std::string& Path() const { return path_; }
  const std::string& Action() const { return action_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string action_;
  std::string path_;
  std::string reason_;
};

// A text or a picture that cannot be converted: "'abc' is not a valid integer value",
// "Cannot assign an icon to a bitmap".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Floating-point division by zero, raised explicitly where the system divides.
class EZeroDivide : public Exception {
 public:
  EZeroDivide() : Exception("Floating point division by zero") {}
};

// A folder that cannot be made, a file that cannot be read.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// A file that cannot be created or written.
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// A picture file that does not decode, or an unknown picture kind.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// A picture too large to hold in memory.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace mosaic
