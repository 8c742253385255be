#include "cli/picture_cut.h"

#include <functional>
#include <unordered_set>
#include <vector>

#include "cli/destination.h"
#include "cli/picture_grid.h"
#include "cli/shell_quoting.h"
#include "cli/translation.h"
#include "core/grid_rules.h"
#include "core/lossless_cutting.h"
#include "core/row_sources.h"
#include "platform/base/errors.h"
#include "platform/base/integer_text.h"
#include "platform/system/staging_folder.h"
#include "platform/system/stop_signals.h"

namespace mosaic {

namespace {

std::vector<std::string> FragmentNames(const PictureCut& cut, const Grid& grid) {
  const int32_t count = grid.columns * grid.rows;
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  std::unordered_set<std::string> seen;
  for (int32_t k = 0; k < count; ++k) {
    names.push_back(cut.names.NameOf(PlaceOf(k, grid.columns), cut.kind->extensions.front()));
    if (!seen.insert(names.back()).second) {
      throw EConvertError("The name pattern gives two fragments the name " + names.back());
    }
  }
  return names;
}

// Checks the folder before anything is written, writes the fragments `names` into a
// staging folder by `write` (given the staging folder's path) and commits them with
// the files of earlier cuts that go (found again just before the commit, since the
// folder may have changed meanwhile): every message names final paths.
void WriteThroughStaging(const std::string& folder, const std::vector<std::string>& names, const PictureCut& cut,
                         const std::function<void(const std::string& staging)>& write) {
  const auto destination = [&] {
    return CheckDestination(folder, names, cut.names, cut.kind->extensions.front(), cut.overwrite);
  };
  // A commit cut short by an earlier run is rolled back before the folder is looked at.
  if (!RemoveStaleStagingFoldersOf(folder) && cut.on_notice) {
    cut.on_notice(Formatted(_("%s: the earlier files of an interrupted cut could not all be put back; they are kept "
                              "for the next cut into this folder to put back"),
                            ShellQuoted(folder).c_str()));
  }
  destination();
  StagingFolder staging(folder);
  try {
    write(staging.Path());
  } catch (...) {
    RethrowWithFinalPaths(staging.Path(), folder);
  }
  // Once stopped, nothing takes its name; the commit itself runs to its end.
  ThrowIfStopped();
  // Found again under the folder's lock: another run may have committed meanwhile.
  staging.Commit(names, destination);
}

// Fragments cut from the JPEG file itself, never decoded.
void CutLosslessly(const std::string& picture, const std::string& folder, const PictureCut& cut) {
  const LosslessJpegCut jpeg(picture);
  const Grid grid = AcceptGrid(cut, jpeg.Width(), jpeg.Height());
  if (cut.on_grid) cut.on_grid(int64_t{grid.columns} * grid.rows);
  const std::vector<std::string> names = FragmentNames(cut, grid);
  WriteThroughStaging(folder, names, cut, [&](const std::string& staging) {
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back(staging + name);
    // Cutting in memory takes a while and looks at no signal: not begun once stopped.
    ThrowIfStopped();
    // A stop signal stops the writing at the next fragment.
    jpeg.CutInto(grid.columns, grid.rows, paths, cut.threads, [&cut] {
      if (cut.on_fragment) cut.on_fragment();
      ThrowIfStopped();
    });
  });
}

}  // namespace

void CutPictureInto(const std::string& picture, const std::string& folder, const PictureCut& cut) {
  if (cut.kind->cut_from_file) {
    CutLosslessly(picture, folder, cut);
    return;
  }
  const std::unique_ptr<RowSource> source = OpenRowSource(picture);
  const Grid grid = AcceptGrid(cut, source->Width(), source->Height());
  if (cut.on_grid) cut.on_grid(int64_t{grid.columns} * grid.rows);
  const std::vector<std::string> names = FragmentNames(cut, grid);
  WriteThroughStaging(folder, names, cut, [&](const std::string& staging) {
    StreamedCut streamed;
    streamed.columns = grid.columns;
    streamed.rows = grid.rows;
    streamed.threads = cut.threads;
    streamed.path_of = [&](int32_t k) { return staging + names[static_cast<std::size_t>(k)]; };
    streamed.write = cut.kind->writer;
    streamed.in_bands = cut.kind->in_bands;
    streamed.written = cut.on_fragment;
    // A stop signal stops the cutting before its next read or write.
    streamed.checkpoint = ThrowIfStopped;
    CutStreamed(*source, streamed);
  });
}

}  // namespace mosaic
