// The colours --background takes: "#rgb" and "#rrggbb" in hexadecimal digits of any
// case, as CSS and ImageMagick write them, and the sixteen basic colour names of CSS
// (black, silver, gray, white, maroon, red, purple, fuchsia, green, lime, olive,
// yellow, navy, blue, teal, aqua), in any case, "grey" beside "gray".
#pragma once

#include <optional>
#include <string_view>

#include "platform/graphics/color.h"

namespace mosaic {

// The colour `text` names; empty for a text that names none.
std::optional<TColor> ParseColourText(std::string_view text);

}  // namespace mosaic
