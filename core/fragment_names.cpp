#include "core/fragment_names.h"

#include <algorithm>
#include <cctype>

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

namespace {

// Whether `digits` is how NameOf writes some value from 1 in a field of `width`: at
// least `width` digits, zeros only to pad up to the width, not all zeros.
bool IsFieldText(std::string_view digits, int width) {
  if (digits.empty() || static_cast<int>(digits.size()) < width) return false;
  if (static_cast<int>(digits.size()) > std::max(width, 1) && digits.front() == '0') return false;
  return digits.find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

bool FragmentNamePattern::Matches(std::string_view file_name, std::string_view extension) const {
  if (file_name.size() < extension.size() + 1 || !file_name.ends_with(extension) ||
      file_name[file_name.size() - extension.size() - 1] != '.') {
    return false;
  }
  const std::string_view stem = file_name.substr(0, file_name.size() - extension.size() - 1);
  std::vector<int8_t> known((pieces_.size() + 1) * (stem.size() + 1), -1);
  return MatchesFrom(0, stem, 0, known);
}

// Tries each length of a field's digits, since two fields may touch ("%n%c"). What is
// known of each (piece, position) is kept, so hostile names and patterns ("%n%n%n..."
// against a long run of digits) cost at most pieces x positions x 10 steps.
bool FragmentNamePattern::MatchesFrom(std::size_t piece, std::string_view stem, std::size_t at,
                                      std::vector<int8_t>& known) const {
  int8_t& answer = known[piece * (stem.size() + 1) + at];
  if (answer >= 0) return answer == 1;
  const std::string_view rest = stem.substr(at);
  bool matches = false;
  if (piece == pieces_.size()) {
    matches = rest.empty();
  } else if (const Piece& current = pieces_[piece]; current.field == 0) {
    matches = rest.starts_with(current.text) && MatchesFrom(piece + 1, stem, at + current.text.size(), known);
  } else {
    // A value is an int32_t: at most 10 digits, besides the padding up to the width.
    const std::size_t longest = std::min(rest.size(), static_cast<std::size_t>(std::max(current.width, 10)));
    for (std::size_t length = 1; length <= longest && !matches; ++length) {
      if (!std::isdigit(static_cast<unsigned char>(rest[length - 1]))) break;
      matches = IsFieldText(rest.substr(0, length), current.width) && MatchesFrom(piece + 1, stem, at + length, known);
    }
  }
  answer = matches ? 1 : 0;
  return matches;
}

}  // namespace mosaic
