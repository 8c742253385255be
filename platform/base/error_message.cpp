#include "platform/base/error_message.h"

namespace mosaic {

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Compared as an unsigned byte, so the last byte of a UTF-8 letter also counts.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

}  // namespace mosaic
