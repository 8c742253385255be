// Fuzzes the name patterns: a pattern (the input up to its first newline) either is
// refused with EConvertError or gives names; the names it gives some fragment are its
// own (Matches), and Matches agrees on any other name (the rest of the input) with a
// second, independent reading of the rule: a regular expression built from the
// pattern. Few fields and short names, for the regular expression's sake.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "core/fragment_names.h"
#include "platform/base/errors.h"

using namespace mosaic;

namespace {

[[noreturn]] void Fail(const std::string& pattern, const std::string& name, const char* detail) {
  std::fprintf(stderr, "pattern \"%s\", name \"%s\": %s\n", pattern.c_str(), name.c_str(), detail);
  std::abort();
}

// A field of width `width` holds a value from 1 as NameOf writes it: exactly `width`
// digits, not all zeros, or more digits without a leading zero; at most 10 digits
// beyond the padding.
std::string FieldExpression(int width) {
  const int longest = width > 10 ? width : 10;
  std::string padded = width > 0 ? "(?!0{" + std::to_string(width) + "})[0-9]{" + std::to_string(width) + "}" : "";
  if (longest <= width) return "(?:" + padded + ")";
  const std::string longer = "[1-9][0-9]{" + std::to_string(width) + "," + std::to_string(longest - 1) + "}";
  return "(?:" + (padded.empty() ? longer : padded + "|" + longer) + ")";
}

// The pattern as a regular expression of whole file names with the extension "bmp";
// fields counted into `fields`.
std::string ExpressionOf(std::string_view pattern, int& fields) {
  std::string expression;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    int width = 0;
    if (pattern[at] == '%' && at + 1 < pattern.size() && pattern[at + 1] == '%') {
      expression += "%";
      ++at;
      continue;
    }
    if (pattern[at] == '%') {
      if (pattern[at + 1] >= '1' && pattern[at + 1] <= '9') width = pattern[++at] - '0';
      ++at;  // the field's letter; the pattern was accepted, so it is one
      expression += FieldExpression(width);
      ++fields;
      continue;
    }
    const char c = pattern[at];
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) expression += '\\';
    expression += c;
  }
  return expression + "\\.bmp";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string::npos || newline > 40 || size - newline > 200) return 0;
  const std::string pattern_text = input.substr(0, newline), name = input.substr(newline + 1);
  std::optional<FragmentNamePattern> pattern;
  try {
    pattern.emplace(pattern_text);
  } catch (const EConvertError&) {
    return 0;
  }
  if (pattern_text.find('\0') != std::string::npos) return 0;
  for (int32_t k = 0; k < 300; k += 37) {
    const std::string own = pattern->NameOf(PlaceOf(k, 7), "bmp");
    if (!pattern->Matches(own, "bmp")) Fail(pattern_text, own, "a name of its own does not match");
  }
  int fields = 0;
  const std::string expression = ExpressionOf(pattern_text, fields);
  if (fields > 4) return 0;
  const bool expected = std::regex_match(name, std::regex(expression));
  if (pattern->Matches(name, "bmp") != expected) Fail(pattern_text, name, expected ? "no match" : "a match");
  return 0;
}
