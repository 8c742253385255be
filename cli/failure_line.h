// The one line that reports a picture's failure: "mosaic-cut: PICTURE: message", the
// picture's name quoted as ls quotes it and given once.
#pragma once

#include <exception>
#include <string>

namespace mosaic {

// The line for `error` raised while cutting `picture`, without its line feed. An error
// about the picture's own file gives its action and reason ("Cannot read file: No
// such file or directory"); one about another path names that path, quoted.
std::string FailureLine(const std::string& picture, const std::exception& error);

}  // namespace mosaic
