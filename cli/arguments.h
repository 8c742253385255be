// The command line of mosaic-cut: what to cut, into which grid, where the files go.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/fragment_names.h"
#include "platform/formats/kinds.h"

namespace mosaic {

// A command line that cannot be run: printed as one line and a hint, exit status 2.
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
  std::vector<std::string> pictures;
  std::string output = "Moz";  // -o DIR
  FragmentNamePattern names;   // --name PATTERN
  // -f KIND: the kind the fragments are written in, one that takes fragments.
  const PictureKind* format = KindNamed("bmp");
  int jobs = 0;                // -j N; 0: the usable cores
  bool quiet = false;
  bool overwrite = false;      // --overwrite: files of earlier cuts are replaced
};

// Parses argv[1] on: options anywhere before "--" (GNU style: "-o DIR", "-oDIR",
// "--output DIR", "--output=DIR"), then COLUMNS ROWS PICTURE... or, with --tile,
// PICTURE.... The grid texts go through the acceptance's own tests and parse (a grid
// field that is empty or "1" is no grid; StrToInt's refusals), so the texts of the
// refusals are the windows'. Raises UsageError.
CutArguments ParseArguments(int argc, const char* const* argv);

}  // namespace mosaic
