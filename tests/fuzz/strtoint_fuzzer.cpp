// Fuzzes StrToInt against a second, independently written reading of the same rule:
// leading blanks (spaces, tabs), an optional sign, then decimal digits inside the
// 32-bit signed range or a hexadecimal number after "$", "x", "X", "0x" or "0X" of at
// most 32 bits taken as a 32-bit pattern; anything else is refused with
// "'<text>' is not a valid integer value". The two must agree on every text.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/base/integer_text.h"

using namespace mosaic;

namespace {

[[noreturn]] void Fail(const std::string& text, const std::string& detail) {
  std::fprintf(stderr, "StrToInt(\"%s\"): %s\n", text.c_str(), detail.c_str());
  std::abort();
}

bool IsDigitOf(char c, int base) {
  if (c >= '0' && c <= '9') return true;
  return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// The reference: strips the significant digits first and decides by their count and
// value, where StrToInt checks the value as it goes.
std::optional<int32_t> Reference(std::string_view text) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string_view::npos) return std::nullopt;
  const bool negative = text[at] == '-';
  if (text[at] == '+' || text[at] == '-') ++at;
  std::string_view body = text.substr(at);
  int base = 10;
  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (body.substr(0, prefix.size()) == prefix) {
      base = 16;
      body.remove_prefix(prefix.size());
      break;
    }
  }
  if (body.empty()) return std::nullopt;
  for (char c : body) {
    if (!IsDigitOf(c, base)) return std::nullopt;
  }
  const std::size_t first = body.find_first_not_of('0');
  const std::string_view significant = first == std::string_view::npos ? "" : body.substr(first);
  if (significant.size() > (base == 16 ? 8u : 10u)) return std::nullopt;
  const unsigned long long magnitude =
      significant.empty() ? 0 : std::strtoull(std::string(significant).c_str(), nullptr, base);
  if (base == 10 && magnitude > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  const auto pattern = static_cast<uint32_t>(magnitude);
  return static_cast<int32_t>(negative ? 0u - pattern : pattern);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<int32_t> expected = Reference(text);
  try {
    const int32_t value = StrToInt(text);
    if (!expected) Fail(text, "accepted as " + std::to_string(value) + ", should be refused");
    if (value != *expected) Fail(text, "gives " + std::to_string(value) + ", should give " + std::to_string(*expected));
  } catch (const EConvertError& error) {
    if (expected) Fail(text, "refused, should give " + std::to_string(*expected));
    // The message is read as a C string, so a text with a NUL byte is compared up to it.
    const std::string message = "'" + text + "' is not a valid integer value";
    if (std::string(error.what()) != message.c_str()) Fail(text, "message: " + std::string(error.what()));
  }
  return 0;
}
