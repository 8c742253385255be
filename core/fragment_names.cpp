/*
 * Parses a name pattern once into pieces, each either literal text or a field, then builds names
 * by walking them in order. The constructor throws on a bad pattern, so NameOf needs no checks of
 * its own. The values it fills in come from a FragmentPlace, which PlaceOf computes from a
 * zero-based index.
 */
#include "core/fragment_names.h"

#include "platform/base/errors.h"
#include "platform/base/integer_text.h"

namespace mosaic {

// `columns` must not be 0. With 3 columns, k = 7 gives number 8, row 3, column 2.
FragmentPlace PlaceOf(int32_t k, int32_t columns) { return {k + 1, k / columns + 1, k % columns + 1}; }

FragmentNamePattern::FragmentNamePattern() : pieces_{Piece{'n', 0, ""}} {}

FragmentNamePattern::FragmentNamePattern(const std::string& pattern) {
  const auto fail = [&pattern](const std::string& why) {
    throw EConvertError("Invalid name pattern '" + pattern + "': " + why);
  };
  bool number = false, row = false, column = false;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const char c = pattern[at];
    if (c == '/') fail("a name cannot hold \"/\"");
    if (c != '%') {
      // Adjacent characters share one text piece; a new one starts only at the beginning or after
      // a field.
      if (pieces_.empty() || pieces_.back().field != 0) pieces_.push_back(Piece{});
      pieces_.back().text += c;
      continue;
    }
    int width = 0;
    // Just one digit is taken, so "%12n" fails at the "2", and "%0n" at the "0".
    if (++at < pattern.size() && pattern[at] >= '1' && pattern[at] <= '9') width = pattern[at++] - '0';
    if (at == pattern.size()) fail("it ends inside a field");
    const char field = pattern[at];
    if (field == '%' && width == 0) {
      if (pieces_.empty() || pieces_.back().field != 0) pieces_.push_back(Piece{});
      pieces_.back().text += '%';
      continue;
    }
    if (field != 'n' && field != 'r' && field != 'c') {
      fail(std::string("unknown field %") + (width > 0 ? std::to_string(width) : "") + field +
           " (use %n, %r, %c, each with an optional width 1 to 9, or %%)");
    }
    number |= field == 'n';
    row |= field == 'r';
    column |= field == 'c';
    pieces_.push_back(Piece{field, width, ""});
  }
  if (!number && !(row && column)) fail("it needs %n, or both %r and %c, so that every fragment has a name of its own");
}

std::string FragmentNamePattern::NameOf(const FragmentPlace& place, std::string_view extension) const {
  std::string name;
  for (const Piece& piece : pieces_) {
    if (piece.field == 0) {
      name += piece.text;
      continue;
    }
    const int32_t value = piece.field == 'n' ? place.number : piece.field == 'r' ? place.row : place.column;
    const std::string digits = IntToStr(value);
    // Padding never truncates: width 3 turns 7 into "007" but leaves 1234 whole.
    if (static_cast<int>(digits.size()) < piece.width) name.append(static_cast<std::size_t>(piece.width) - digits.size(), '0');
    name += digits;
  }
  name += '.';
  name += extension;
  return name;
}

}  // namespace mosaic
