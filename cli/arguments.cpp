#include "cli/arguments.h"

#include <getopt.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <tuple>
#include <utility>

#include "cli/colour_text.h"
#include "cli/shell_quoting.h"
#include "cli/texts.h"
#include "cli/translation.h"
#include "platform/base/errors.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number within 32 bits, digits only; empty for anything else.
std::optional<int32_t> DecimalNumber(std::string_view text) {
  if (!AllDigits(text)) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

// A positive decimal number, for the sizes and counts of options.
std::optional<int32_t> PositiveNumber(std::string_view text) {
  const std::optional<int32_t> value = DecimalNumber(text);
  if (!value || *value == 0) return std::nullopt;
  return value;
}

TileSize ParseTile(const std::string& text) {
  const std::size_t x = text.find('x');
  const std::optional<int32_t> width = x == std::string::npos ? std::nullopt : PositiveNumber(text.substr(0, x));
  const std::optional<int32_t> height = x == std::string::npos ? std::nullopt : PositiveNumber(text.substr(x + 1));
  if (!width || !height) {
    throw UsageError(Formatted(_("invalid tile size %s (WIDTHxHEIGHT in pixels, such as 200x100)"),
                               ShellQuoted(text, true).c_str()));
  }
  return {*width, *height};
}

// A kind of the table of kinds that fragments can be made in, by its name or an
// extension of its files ("jpg"), in any case: the kinds' names are extensions of
// their files too.
const PictureKind* ParseFormat(const std::string& text) {
  const PictureKind* kind = KindNamed(text);
  if (kind == nullptr) kind = KindOfExtension(text);
  if (kind != nullptr && kind->TakesFragments()) return kind;
  throw UsageError(Formatted(_("invalid fragment format %s (one of %s)"), ShellQuoted(text, true).c_str(),
                             FragmentKindNames().c_str()));
}

void ReplaceAll(std::string& text, std::string_view marker, const std::string& by) {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + by.size())) {
    text.replace(at, marker.size(), by);
  }
}

int32_t ParsePage(const std::string& text) {
  const std::optional<int32_t> page = PositiveNumber(text);
  if (!page) throw UsageError(Formatted(_("invalid page %s (a whole number from 1)"), ShellQuoted(text, true).c_str()));
  return *page;
}

int ParseJobs(const std::string& text) {
  const std::optional<int32_t> jobs = PositiveNumber(text);
  if (!jobs) {
    throw UsageError(Formatted(_("invalid number of pictures at a time %s (a whole number from 1)"),
                               ShellQuoted(text, true).c_str()));
  }
  return *jobs;
}

FragmentNamePattern ParsePattern(const std::string& text) {
  try {
    return FragmentNamePattern(text);
  } catch (const EConvertError& error) {
    throw UsageError(error.what());
  }
}

// The grid's options beyond its counts or tile size: --margin and --spacing take N or
// X,Y (across, down), --overlap N, --remainder refuse|keep|drop; every size a whole
// number of pixels from 0.
std::pair<int32_t, int32_t> ParseSizePair(const char* refusal, const std::string& text) {
  const std::size_t comma = text.find(',');
  const std::optional<int32_t> x = DecimalNumber(text.substr(0, comma));
  const std::optional<int32_t> y = comma == std::string::npos ? x : DecimalNumber(text.substr(comma + 1));
  if (!x || !y) {
    throw UsageError(Formatted(refusal, ShellQuoted(text, true).c_str()));
  }
  return {*x, *y};
}

int32_t ParseOverlap(const std::string& text) {
  const std::optional<int32_t> overlap = DecimalNumber(text);
  if (!overlap) {
    throw UsageError(Formatted(_("invalid overlap %s (pixels, a whole number from 0)"), ShellQuoted(text, true).c_str()));
  }
  return *overlap;
}

GridRemainder ParseRemainder(const std::string& text) {
  if (text == "refuse") return GridRemainder::Refuse;
  if (text == "keep") return GridRemainder::Keep;
  if (text == "drop") return GridRemainder::Drop;
  throw UsageError(
      Formatted(_("invalid remainder %s (one of refuse, keep, drop)"), ShellQuoted(text, true).c_str()));
}

// The values of getopt_long for the options that have no short name.
enum LongOnly : int { kTile = 256, kName, kOverwrite, kVersion, kMargin, kSpacing, kOverlap, kRemainder, kPage };

// The options of the fragments' pixels.
enum FragmentPixels : int { kBackground = 352 };

TColor ParseBackground(const std::string& text) {
  const std::optional<TColor> colour = ParseColourText(text);
  if (!colour) {
    throw UsageError(Formatted(_("invalid colour %s (#rgb, #rrggbb or a name such as white or black)"),
                               ShellQuoted(text, true).c_str()));
  }
  return *colour;
}

// The options of what a cut would make beside its fragments: a manifest, a preview.
enum CutReport : int { kManifest = 320, kPreview, kPreviewSize, kDryRun };

// A value of --preview-size: a preview narrower than a few pixels shows no grid.
int32_t ParsePreviewSize(const std::string& text) {
  const std::optional<int32_t> size = PositiveNumber(text);
  if (!size || *size < 16 || *size > kMaxPictureSide) {
    throw UsageError(Formatted(_("invalid preview size %s (a whole number of pixels from 16 to %d)"),
                               ShellQuoted(text, true).c_str(), kMaxPictureSide));
  }
  return *size;
}

bool ApplyCutReport(CutArguments& arguments, int option, const char* value) {
  switch (option) {
    case kManifest:
      if (*value == '\0') throw UsageError(_("the manifest file (--manifest) is empty"));
      arguments.manifest = value;
      return true;
    case kPreview:
      if (*value == '\0') throw UsageError(_("the preview file (--preview) is empty"));
      arguments.preview = value;
      return true;
    case kPreviewSize:
      arguments.preview_size = ParsePreviewSize(value);
      return true;
    case kDryRun:
      arguments.dry_run = true;
      return true;
    default:
      return false;
  }
}

// What the cut reports must fit its pictures: one preview is of one picture, and a dry
// run that writes neither would do nothing.
void CheckCutReport(const CutArguments& arguments) {
  if (!arguments.preview.empty() && arguments.pictures.size() > 1) {
    throw UsageError(_("--preview shows the cut of a single picture"));
  }
  if (arguments.dry_run && arguments.manifest.empty() && arguments.preview.empty()) {
    throw UsageError(_("--dry-run writes only a manifest or a preview: name one (--manifest or --preview)"));
  }
}

// The option that turns each picture upright before its grid is laid on it.
constexpr int kAutoOrient = 340;

constexpr const char* kShortOptions = "o:f:j:qh";
constexpr option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},  {"format", required_argument, nullptr, 'f'},
    {"jobs", required_argument, nullptr, 'j'},    {"tile", required_argument, nullptr, kTile},
    {"name", required_argument, nullptr, kName},  {"overwrite", no_argument, nullptr, kOverwrite},
    {"quiet", no_argument, nullptr, 'q'},         {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"margin", required_argument, nullptr, kMargin},  {"spacing", required_argument, nullptr, kSpacing},
    {"overlap", required_argument, nullptr, kOverlap}, {"remainder", required_argument, nullptr, kRemainder},
    {"manifest", required_argument, nullptr, kManifest},
    {"preview", required_argument, nullptr, kPreview},
    {"preview-size", required_argument, nullptr, kPreviewSize},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"background", required_argument, nullptr, kBackground},
    {"page", required_argument, nullptr, kPage},
    {"auto-orient", no_argument, nullptr, kAutoOrient},
    {nullptr, 0, nullptr, 0},
};

void Apply(CutArguments& arguments, int option, const char* value) {
  if (ApplyCutReport(arguments, option, value)) return;
  switch (option) {
    case 'o':
      if (*value == '\0') throw UsageError(_("the output folder (-o) is empty"));
      arguments.output = value;
      break;
    case 'f':
      arguments.format = ParseFormat(value);
      break;
    case 'j':
      arguments.jobs = ParseJobs(value);
      break;
    case kTile:
      arguments.tile = ParseTile(value);
      break;
    case kName:
      arguments.names = ParsePattern(value);
      break;
    case kOverwrite:
      arguments.overwrite = true;
      break;
    case kAutoOrient:
      arguments.auto_orient = true;
      break;
    case kMargin:
      std::tie(arguments.grid.margin_x, arguments.grid.margin_y) = ParseSizePair(_("invalid margin %s (N or X,Y pixels across and down, whole numbers from 0)"), value);
      break;
    case kSpacing:
      std::tie(arguments.grid.spacing_x, arguments.grid.spacing_y) = ParseSizePair(_("invalid spacing %s (N or X,Y pixels across and down, whole numbers from 0)"), value);
      break;
    case kOverlap:
      arguments.grid.overlap = ParseOverlap(value);
      break;
    case kRemainder:
      arguments.grid.remainder = ParseRemainder(value);
      break;
    case kBackground:
      arguments.background = ParseBackground(value);
      break;
    case kPage:
      arguments.page = ParsePage(value);
      break;
    case 'q':
      arguments.quiet = true;
      break;
    case 'h':
      arguments.action = CutArguments::Action::Help;
      break;
    case kVersion:
      arguments.action = CutArguments::Action::Version;
      break;
    default:  // getopt_long has printed why
      throw UsageError("");
  }
}

// One count of the grid, as typed: an empty text or 1 is no grid, as "принять" has it;
// anything but decimal digits, 0 and a count beyond 32 bits are refused.
void CheckCount(const std::string& text, const char* refusal) {
  if (text.empty() || DecimalNumber(text) == 1) throw UsageError(_(kNoGridText));
  const std::optional<int32_t> count = DecimalNumber(text);
  if (!count || *count == 0) throw UsageError(Formatted(refusal, ShellQuoted(text, true).c_str()));
}

// With --tile, a number where a picture should be is the COLUMNS or ROWS of the other
// form, not a picture (unless a file of that name is there).
void CheckNoLeftoverNumbers(const std::vector<std::string>& pictures) {
  for (const std::string& picture : pictures) {
    struct stat status {};
    if (AllDigits(picture) && ::stat(picture.c_str(), &status) != 0) {
      throw UsageError(
          Formatted(_("'%s' is a number, not a picture: --tile replaces COLUMNS ROWS"), picture.c_str()));
    }
  }
}

}  // namespace

std::string FragmentKindNames() {
  std::string names;
  for (const PictureKind& kind : PictureKinds()) {
    if (kind.TakesFragments()) names += (names.empty() ? "" : ", ") + std::string(kind.name);
  }
  return names;
}

std::string HelpText() {
  std::string text = _(kHelpText);
  ReplaceAll(text, "@READ@", ReadKindNames());
  ReplaceAll(text, "@KINDS@", FragmentKindNames());
  return text;
}

CutArguments ParseArguments(int argc, const char* const* argv) {
  CutArguments arguments;
  // getopt_long names the program in its messages by argv[0], and permutes the
  // pointers (never the texts) so that the operands end up last.
  static char program[] = "mosaic-cut";
  std::vector<char*> words{program};
  for (int i = 1; i < argc; ++i) words.push_back(const_cast<char*>(argv[i]));
  words.push_back(nullptr);
  optind = 0;  // a full start, as for the first parse of a process
  opterr = 1;
  for (int option; (option = ::getopt_long(argc, words.data(), kShortOptions, kLongOptions, nullptr)) != -1;) {
    Apply(arguments, option, optarg);
  }
  if (arguments.action != CutArguments::Action::Cut) return arguments;
  const std::vector<std::string> operands(words.begin() + optind, words.begin() + argc);

  std::size_t first_picture = 0;
  if (!arguments.tile) {
    if (operands.size() < 2) throw UsageError(_("missing COLUMNS and ROWS (or --tile WxH)"));
    arguments.columns = operands[0];
    arguments.rows = operands[1];
    CheckCount(arguments.columns, _("invalid number of columns %s (a whole number of 2 or more, in decimal digits)"));
    CheckCount(arguments.rows, _("invalid number of rows %s (a whole number of 2 or more, in decimal digits)"));
    first_picture = 2;
  }
  if (operands.size() <= first_picture) throw UsageError(_("missing PICTURE"));
  arguments.pictures.assign(operands.begin() + static_cast<std::ptrdiff_t>(first_picture), operands.end());
  if (arguments.tile) CheckNoLeftoverNumbers(arguments.pictures);
  CheckCutReport(arguments);
  return arguments;
}

}  // namespace mosaic
