// Cutting one picture file into its folder, every file whole: the fragments are written
// into a fresh hidden folder (platform/system/staging_folder.h), and only once the whole
// picture has been read and every fragment written are they moved to their names. A
// picture that does not decode, a write that fails or a stop signal leaves no file under
// a fragment's name, and the hidden folder is removed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "core/fragment_names.h"
#include "core/grid_layout.h"
#include "core/row_sources.h"
#include "platform/formats/kinds.h"
#include "platform/graphics/color.h"

namespace mosaic {

struct PictureCut {
  // The grid texts COLUMNS ROWS, or, when empty, the grid that `tile` gives.
  std::string columns;
  std::string rows;
  std::optional<TileSize> tile;
  GridOptions grid;  // margins, spacing, overlap and the remainder
  FragmentNamePattern names;
  // Which page of a file of several pages is cut.
  ReadingOptions reading;
  // The kind the fragments are written in: from their pixels with its writer, or cut
  // from the picture's file itself (a JPEG picture into JPEG fragments); null for the
  // picture's own default (FragmentKindOf of the kind its content is of).
  const PictureKind* kind = nullptr;
  // The colour a picture's transparency is laid on when the fragments' kind keeps
  // none (core/fragment_layout.h); without it such a picture is refused.
  std::optional<TColor> background;
  // Whether files of earlier cuts in the folder (under this cut's names, or the
  // pattern's names of any fragment) are replaced; without it they refuse the cut.
  bool overwrite = false;
  int threads = 1;
  // Called once the grid is known, with its number of fragments.
  std::function<void(int64_t)> on_grid;
  // Called after each fragment file is written, from the writing thread.
  std::function<void()> on_fragment;
  // Called once the fragments have their names (in a dry run, once they are known),
  // with the grid's layout and fragment k's file name at k, for the manifest.
  std::function<void(const GridLayout& layout, const std::vector<std::string>& names)> on_cut;
  // The PNG file of the cut's preview (cut_preview.h) with its longer side at most
  // `preview_size`, made from the picture before its fragments are written and
  // written once they have their names; none when empty.
  std::string preview;
  int32_t preview_size = 1600;
  // No fragment is written and the folder is only looked at: the grid, the names and
  // the folder are checked as for the cut, then the preview is written and on_cut called.
  bool dry_run = false;
  // The picture is turned upright by its orientation (RowSource::Orientation) before
  // the grid is laid on it: its fragments are of the upright picture, and JPEG
  // fragments cut from its file are turned without loss (jpeg_turn.h). Without it a
  // picture stored turned is cut as stored, and on_notice tells so when
  // `tell_orientation`.
  bool auto_orient = false;
  bool tell_orientation = true;
  // Called with a line to tell the user that is no failure of this picture's (without
  // the program's name).
  std::function<void(const std::string&)> on_notice;
};

// Cuts `picture` into `folder` (made with the folders above it when missing; ends in
// "/"). Raises the error to report for this picture: the readers' and the writer's
// errors (with the folder's final paths), the windows' refusals of the grid, the
// refusal of a picture whose transparency the fragments' kind would lose without a
// background (cli/fragment_rows.h), and the destination's refusals
// (cli/destination.h), all before any file is replaced;
// EStopped (stop_signals.h) when a stop signal came before the fragments took their
// names. A preview beside the fragments reads the picture a second time, which a pipe
// cannot give: refused for a picture that is not a regular file, before anything is read.
void CutPictureInto(const std::string& picture, const std::string& folder, const PictureCut& cut);

}  // namespace mosaic
