// The command line of mosaic-cut: what to cut, into which grid, where the files go.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/fragment_names.h"
#include "core/grid_layout.h"
#include "platform/formats/kinds.h"
#include "platform/graphics/color.h"

namespace mosaic {

// A command line that cannot be run: printed as one line and a hint, exit status 2.
// getopt_long prints its own refusals of options; those arrive as an error with no
// text, and only the hint remains to be printed.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The size of one tile, for --tile WxH.
struct TileSize {
  int32_t width = 0;
  int32_t height = 0;
};

struct CutArguments {
  enum class Action { Cut, Help, Version };
  Action action = Action::Cut;
  // The grid texts COLUMNS ROWS, as typed; empty with --tile.
  std::string columns;
  std::string rows;
  std::optional<TileSize> tile;
  // --margin, --spacing, --overlap, --remainder: where the tiles lie beyond the grid.
  GridOptions grid;
  std::vector<std::string> pictures;
  std::string output = "Moz";  // -o DIR
  FragmentNamePattern names;   // --name PATTERN
  // -f KIND: the kind the fragments are written in, one that takes fragments; null
  // for each picture's own default (FragmentKindOf of its kind).
  const PictureKind* format = nullptr;
  // --background COLOR: what a picture's transparency is laid on when its fragments'
  // kind keeps none; without it such a cut is refused.
  std::optional<TColor> background;
  int32_t page = 1;            // --page N: the page of a file of several, from 1
  int jobs = 0;                // -j N; 0: the usable cores
  bool quiet = false;
  bool overwrite = false;      // --overwrite
  bool auto_orient = false;    // --auto-orient: each picture turned upright by its orientation first
  // What the cut would make, beside or instead of its fragments.
  std::string manifest;        // --manifest FILE: every fragment's rectangle, JSON or CSV
  std::string preview;         // --preview FILE: a PNG picture of the cut, of one picture
  int32_t preview_size = 1600;  // --preview-size N: the preview's longer side at most
  bool dry_run = false;        // --dry-run: the manifest and the preview, no fragment
};

// The kinds --format takes, from the table of kinds, in its order: "jpeg, bmp, png".
std::string FragmentKindNames();

// The text of --help in the user's language, with the kinds of the table in it (its
// markers @READ@ and @KINDS@ replaced by the kinds read and those --format takes).
std::string HelpText();

// Parses argv[1] on with getopt_long: options anywhere before "--" ("-o DIR", "-oDIR",
// "--output DIR", "--output=DIR", any unambiguous beginning of a long name), then
// COLUMNS ROWS PICTURE... or, with --tile, PICTURE.... Everything the command line alone
// tells is checked here, before any picture is read: COLUMNS and ROWS are decimal
// digits (no sign, blank or "0x"), 2 or more (an empty text or 1 is no grid); with
// --tile, a number where a picture should be is refused; --preview takes a single
// picture, and --dry-run wants --manifest or --preview. Raises UsageError.
//
// getopt_long keeps its place in global state: call this once, in main, before any
// thread starts.
CutArguments ParseArguments(int argc, const char* const* argv);

}  // namespace mosaic
