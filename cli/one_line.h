// The system's texts on one line, for a terminal or a log.
#pragma once

#include <string>
#include <string_view>

namespace mosaic {

// `text` with each line break (line feed or carriage return, as the windows' messages
// hold them) read as a space: one space, where a space does not already stand beside it.
inline std::string OneLine(std::string_view text) {
  std::string line;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c != '\n' && c != '\r') {
      line += c;
      continue;
    }
    const bool space_before = !line.empty() && line.back() == ' ';
    const bool space_after = at + 1 < text.size() && text[at + 1] == ' ';
    if (!space_before && !space_after && !line.empty()) line += ' ';
  }
  return line;
}

}  // namespace mosaic
