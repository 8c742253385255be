// The text of the standard error box.
#pragma once

#include <string>
#include <string_view>

namespace mosaic {

// The message as the error box shows it: a full stop is added when the last character
// (byte) sorts after the full stop, so "… value" becomes "… value." and "… (.png)" stays.
std::string ErrorBoxText(std::string_view message);

}  // namespace mosaic
