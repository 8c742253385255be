#include "cli/arguments.h"

#include <string_view>

#include "cli/one_line.h"
#include "core/grid_rules.h"
#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/base/integer_text.h"

namespace mosaic {

namespace {

// A positive decimal number of at most 9 digits, for the sizes and counts of options.
std::optional<int32_t> PositiveNumber(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value == 0) return std::nullopt;
  return value;
}

TileSize ParseTile(const std::string& text) {
  const std::size_t x = text.find('x');
  const std::optional<int32_t> width = x == std::string::npos ? std::nullopt : PositiveNumber(text.substr(0, x));
  const std::optional<int32_t> height = x == std::string::npos ? std::nullopt : PositiveNumber(text.substr(x + 1));
  if (!width || !height) throw UsageError("invalid tile size '" + text + "' (WIDTHxHEIGHT in pixels, such as 200x100)");
  return {*width, *height};
}

// A kind of the table of kinds that fragments can be made in, by its name.
const PictureKind* ParseFormat(const std::string& text) {
  const PictureKind* kind = KindNamed(text);
  if (kind != nullptr && kind->TakesFragments()) return kind;
  std::string names;
  for (const PictureKind& known : PictureKinds()) {
    if (known.TakesFragments()) names += (names.empty() ? "" : ", ") + std::string(known.name);
  }
  throw UsageError("invalid fragment format '" + text + "' (one of " + names + ")");
}

int ParseJobs(const std::string& text) {
  const std::optional<int32_t> jobs = PositiveNumber(text);
  if (!jobs) throw UsageError("invalid number of pictures at a time '" + text + "' (a whole number from 1)");
  return *jobs;
}

// The options that take a value, by their short and long names.
struct ValueOption {
  char short_name;
  std::string_view long_name;
};
constexpr ValueOption kValueOptions[] = {{'o', "output"}, {'j', "jobs"}, {'f', "format"}, {0, "tile"}, {0, "name"}};

void Apply(CutArguments& arguments, std::string_view name, const std::string& value) {
  if (name == "output") {
    if (value.empty()) throw UsageError("the output folder (-o) is empty");
    arguments.output = value;
  } else if (name == "jobs") {
    arguments.jobs = ParseJobs(value);
  } else if (name == "format") {
    arguments.format = ParseFormat(value);
  } else if (name == "tile") {
    arguments.tile = ParseTile(value);
  } else {
    try {
      arguments.names = FragmentNamePattern(value);
    } catch (const EConvertError& error) {
      throw UsageError(error.what());
    }
  }
}

// A switch without a value; false when `name` is none.
bool ApplySwitch(CutArguments& arguments, std::string_view name) {
  if (name == "help") {
    arguments.action = CutArguments::Action::Help;
  } else if (name == "version") {
    arguments.action = CutArguments::Action::Version;
  } else if (name == "quiet") {
    arguments.quiet = true;
  } else if (name == "overwrite") {
    arguments.overwrite = true;
  } else {
    return false;
  }
  return true;
}

std::string_view LongNameOf(char short_name) {
  switch (short_name) {
    case 'h':
      return "help";
    case 'q':
      return "quiet";
    default:
      for (const ValueOption& option : kValueOptions) {
        if (option.short_name == short_name) return option.long_name;
      }
      return "";
  }
}

bool TakesValue(std::string_view long_name) {
  for (const ValueOption& option : kValueOptions) {
    if (option.long_name == long_name) return true;
  }
  return false;
}

// The grid texts are accepted as "принять" accepts them: a missing grid is refused with
// its message, and each text must parse as a whole number.
void CheckGridTexts(const CutArguments& arguments) {
  if (!GridGiven(arguments.columns, arguments.rows)) throw UsageError(OneLine(kNoGridMessage));
  try {
    StrToInt(arguments.columns);
    StrToInt(arguments.rows);
  } catch (const EConvertError& error) {
    throw UsageError(error.what());
  }
}

}  // namespace

CutArguments ParseArguments(int argc, const char* const* argv) {
  CutArguments arguments;
  std::vector<std::string> operands;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (options_done || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_done = true;
      continue;
    }
    const auto value_after = [&](std::string_view shown) {
      if (i + 1 >= argc) throw UsageError("option '" + std::string(shown) + "' needs a value");
      return std::string(argv[++i]);
    };
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      if (TakesValue(name)) {
        Apply(arguments, name, equals == std::string::npos ? value_after(argument) : argument.substr(equals + 1));
      } else if (equals != std::string::npos || !ApplySwitch(arguments, name)) {
        throw UsageError(equals != std::string::npos && ApplySwitch(arguments, name)
                             ? "option '--" + name + "' takes no value"
                             : "unknown option '" + argument + "'");
      }
      continue;
    }
    // Short options, several in one word ("-qj4"); a value may follow in the same word.
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const std::string shown{'-', argument[at]};
      const std::string_view name = LongNameOf(argument[at]);
      if (name.empty()) throw UsageError("unknown option '" + shown + "'");
      if (TakesValue(name)) {
        Apply(arguments, name, at + 1 < argument.size() ? argument.substr(at + 1) : value_after(shown));
        break;
      }
      ApplySwitch(arguments, name);
    }
  }
  if (arguments.action != CutArguments::Action::Cut) return arguments;

  std::size_t first_picture = 0;
  if (!arguments.tile) {
    if (operands.size() < 2) throw UsageError("missing COLUMNS and ROWS (or --tile WxH)");
    arguments.columns = operands[0];
    arguments.rows = operands[1];
    CheckGridTexts(arguments);
    first_picture = 2;
  }
  if (operands.size() <= first_picture) throw UsageError("missing PICTURE");
  arguments.pictures.assign(operands.begin() + static_cast<std::ptrdiff_t>(first_picture), operands.end());
  return arguments;
}

}  // namespace mosaic
