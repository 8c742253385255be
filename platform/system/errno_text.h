// The system's text for an errno value, for error messages.
#pragma once

#include <string>
#include <system_error>

namespace mosaic {

inline std::string ErrnoText(int error) { return std::generic_category().message(error); }

}  // namespace mosaic
