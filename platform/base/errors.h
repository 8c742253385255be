// The exception classes of the platform layer. Every failure in the system is one of
// these; the window layer turns any of them into the standard error box, so each
// message must say what failed and why, in words a user can act on.
#pragma once

#include <stdexcept>
#include <string>

namespace mosaic {

// Base of every error the system raises on purpose.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
