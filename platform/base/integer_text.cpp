#include "platform/base/integer_text.h"

#include <string>

#include "platform/base/errors.h"

namespace mosaic {

namespace {

[[noreturn]] void RejectInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the hexadecimal prefix at the start of `rest` ("$", "x", "X", "0x", "0X"),
// or 0 when the number is decimal.
std::size_t HexPrefixLength(std::string_view rest) {
  if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) return 1;
  if (rest.starts_with("0x") || rest.starts_with("0X")) return 2;
  return 0;
}

}  // namespace

int32_t StrToInt(std::string_view text) {
  std::string_view rest = text;
  // Blanks are spaces and tabs; blanks after the number are not allowed.
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }

  const std::size_t hex_prefix = HexPrefixLength(rest);
  const uint64_t base = hex_prefix != 0 ? 16 : 10;
  // Decimal: the magnitude may reach 2^31 only when negative. Hexadecimal: any 32-bit
  // pattern.
  const uint64_t limit = hex_prefix != 0 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  rest.remove_prefix(hex_prefix);
  if (rest.empty()) RejectInteger(text);

  uint64_t magnitude = 0;
  for (char c : rest) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || static_cast<uint64_t>(digit) >= base) RejectInteger(text);
    // Leading zeros keep the magnitude small, so the check runs on the value, not the
    // number of digits; the magnitude never exceeds 2^32 * 16 here.
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
    if (magnitude > limit) RejectInteger(text);
  }

  // Two's complement of the 32-bit pattern: "-$1" is -1, "-2147483648" is INT32_MIN.
  uint32_t pattern = static_cast<uint32_t>(magnitude);
  if (negative) pattern = 0u - pattern;
  return static_cast<int32_t>(pattern);
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

}  // namespace mosaic
