/*
 * Turns a colour typed as text into a TColor, or into nothing when the text is not understood. A
 * leading "#" decides the path: what follows is read only as hexadecimal digits, while other text
 * is lowered and looked up in a fixed table of names.
 */
#include "cli/colour_text.h"

#include <array>
#include <cctype>
#include <string>

namespace mosaic {

namespace {

struct NamedColour {
  std::string_view name;
  TColor colour;
};

// The names stand in lower case because ParseColourText lowers only the typed text before
// comparing.
constexpr std::array<NamedColour, 17> kNamedColours = {{
    {"black", RGB(0, 0, 0)},        {"silver", RGB(192, 192, 192)}, {"gray", RGB(128, 128, 128)},
    {"grey", RGB(128, 128, 128)},   {"white", RGB(255, 255, 255)},  {"maroon", RGB(128, 0, 0)},
    {"red", RGB(255, 0, 0)},        {"purple", RGB(128, 0, 128)},   {"fuchsia", RGB(255, 0, 255)},
    {"green", RGB(0, 128, 0)},      {"lime", RGB(0, 255, 0)},       {"olive", RGB(128, 128, 0)},
    {"yellow", RGB(255, 255, 0)},   {"navy", RGB(0, 0, 128)},       {"blue", RGB(0, 0, 255)},
    {"teal", RGB(0, 128, 128)},     {"aqua", RGB(0, 255, 255)},
}};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rgb" (each digit doubled: #f80 is #ff8800) or "#rrggbb".
std::optional<TColor> HexColour(std::string_view digits) {
  if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
  std::array<int, 6> values{};
  for (std::size_t i = 0; i < digits.size(); ++i) {
    values[i] = HexDigit(digits[i]);
    if (values[i] < 0) return std::nullopt;
  }
  const auto channel = [&](std::size_t k) {
    // 17 is 16 + 1, so multiplying doubles the digit: 8 gives 136 (0x88). With six digits, "80"
    // gives 8 * 16 + 0 = 128.
    return digits.size() == 3 ? static_cast<uint8_t>(values[k] * 17)
                              : static_cast<uint8_t>(values[2 * k] * 16 + values[2 * k + 1]);
  };
  return RGB(channel(0), channel(1), channel(2));
}

}  // namespace

std::optional<TColor> ParseColourText(std::string_view text) {
  if (text.starts_with('#')) return HexColour(text.substr(1));
  std::string lower(text);
  // Without the cast, a byte above 127 could reach tolower as a negative number, which is
  // undefined.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedColour& named : kNamedColours) {
    if (named.name == lower) return named.colour;
  }
  return std::nullopt;
}

}  // namespace mosaic
