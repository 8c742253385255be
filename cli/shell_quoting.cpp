#include "cli/shell_quoting.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace mosaic {

namespace {

// One character of a name: its length in bytes and whether it is printable. A byte
// that begins no valid UTF-8 character (a lone continuation byte, an overlong form, a
// surrogate, a code beyond U+10FFFF, a sequence cut short) is a character of its own,
// not printable.
struct Character {
  std::size_t size = 1;
  bool printable = false;
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The C.UTF-8 locale's verdict, read through a locale object of its own: the process's
// locale is not consulted, so the quoting is the same in every locale.
bool PrintableCode(char32_t code) {
  static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return code >= 0xA0;  // all but the C1 controls
  return ::iswprint_l(static_cast<wint_t>(code), utf8) != 0;
}

Character CharacterAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, lead >= 0x20 && lead != 0x7F};
  std::size_t size = 0;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;  // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return {};
  }
  if (at + size > text.size() || byte(1) < low || byte(1) > high) return {};
  for (std::size_t k = 1; k < size; ++k) {
    if (!IsContinuation(byte(k))) return {};
    code = code << 6 | (byte(k) & 0x3F);
  }
  return {size, PrintableCode(code)};
}

// The letter of the C escape of a control character ("\n"), or 0 for one written in
// octal.
char EscapeLetter(char c) {
  switch (c) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\v': return 'v';
    default: return 0;
  }
}

bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// A shell reads the character at `at` as more than itself, so the name needs quotes.
bool NeedsQuotes(std::string_view name, std::size_t at, const Character& character) {
  const char c = name[at];
  if (IsOneOf(c, " !\"$&'()*;<=>?[\\^`|")) return true;
  if (IsOneOf(c, "{}")) return name.size() == 1;  // a brace alone
  if (IsOneOf(c, "#~")) return at == 0;           // a comment or a home folder
  return !character.printable;
}

// Inside double quotes as well as single ones the character stands for itself: the
// name can go in double quotes when it holds single quotes and only these.
bool PlainInDoubleQuotes(std::string_view name, std::size_t at, const Character& character) {
  const char c = name[at];
  if (IsOneOf(c, " '")) return true;
  if (IsOneOf(c, "{}")) return name.size() == 1;
  if (IsOneOf(c, "#~")) return at == 0;
  if (IsOneOf(c, "!\"$&()*;<=>?[\\^`|")) return false;
  return character.printable;
}

std::string SingleQuoted(std::string_view name) {
  std::string quoted = "'";
  bool in_escapes = false;  // inside $'...'
  const auto open_escapes = [&] {
    if (!in_escapes) quoted += "'$'";
    in_escapes = true;
  };
  for (std::size_t at = 0; at < name.size();) {
    const Character character = CharacterAt(name, at);
    const char c = name[at];
    if (c == '\'') {
      quoted += "'\\''";
      in_escapes = false;
    } else if (const char letter = EscapeLetter(c); letter != 0) {
      open_escapes();
      quoted += {'\\', letter};
    } else if (!character.printable) {
      for (std::size_t k = 0; k < character.size; ++k) {
        const auto byte = static_cast<unsigned char>(name[at + k]);
        open_escapes();
        quoted += {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                   static_cast<char>('0' + (byte & 7))};
      }
    } else {
      if (in_escapes) quoted += "''";
      in_escapes = false;
      quoted += name.substr(at, character.size);
    }
    at += character.size;
  }
  return quoted + "'";
}

}  // namespace

std::string ShellQuoted(std::string_view name, bool always) {
  bool needs_quotes = always || name.empty();
  bool double_quotes = false;  // single quotes in it, and nothing double quotes do not keep
  bool plain_in_double = true;
  for (std::size_t at = 0; at < name.size();) {
    const Character character = CharacterAt(name, at);
    needs_quotes = needs_quotes || NeedsQuotes(name, at, character);
    double_quotes = double_quotes || name[at] == '\'';
    plain_in_double = plain_in_double && PlainInDoubleQuotes(name, at, character);
    at += character.size;
  }
  if (!needs_quotes) return std::string(name);
  if (double_quotes && plain_in_double) return "\"" + std::string(name) + "\"";
  return SingleQuoted(name);
}

}  // namespace mosaic
