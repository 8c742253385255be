#include "cli/picture_cut.h"

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "cli/destination.h"
#include "cli/fragment_rows.h"
#include "cli/picture_grid.h"
#include "cli/shell_quoting.h"
#include "cli/translation.h"
#include "core/cut_preview.h"
#include "core/grid_rules.h"
#include "core/lossless_cutting.h"
#include "core/oriented_rows.h"
#include "core/row_sources.h"
#include "platform/base/errors.h"
#include "platform/base/integer_text.h"
#include "platform/formats/jpeg/jpeg_turn.h"
#include "platform/system/staging_folder.h"
#include "platform/system/stop_signals.h"

namespace mosaic {

namespace {

std::vector<std::string> FragmentNames(const PictureCut& cut, const PictureKind& kind, const GridLayout& grid) {
  const int32_t count = grid.ColumnCount() * grid.RowCount();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  std::unordered_set<std::string> seen;
  for (int32_t k = 0; k < count; ++k) {
    names.push_back(cut.names.NameOf(PlaceOf(k, grid.ColumnCount()), kind.extensions.front()));
    if (!seen.insert(names.back()).second) {
      throw EConvertError("The name pattern gives two fragments the name " + names.back());
    }
  }
  return names;
}

// One line saying that `picture`, stored turned or mirrored, is cut as it is stored;
// none for a picture stored upright, one turned upright, or with -q.
void TellOrientation(const std::string& picture, int orientation, const PictureCut& cut) {
  if (orientation == 1 || cut.auto_orient || !cut.tell_orientation || !cut.on_notice) return;
  cut.on_notice(Formatted(_("%1$s: stored turned or mirrored (orientation %2$d), and cut as stored: --auto-orient "
                            "turns it upright first"),
                          ShellQuoted(picture).c_str(), orientation));
}

// The rows of `picture` (of the page the cut names), turned upright first when the cut
// asks for it, and the kind its content is of.
OpenedPicture RowsToCut(const std::string& picture, const PictureCut& cut) {
  OpenedPicture opened = OpenPicture(picture, cut.reading);
  if (cut.auto_orient) opened.rows = Upright(std::move(opened.rows));
  return opened;
}

// The JPEG file of `picture` to cut fragments from, turned upright without loss first
// when the cut asks for it.
LosslessJpegCut OpenLosslessly(const std::string& picture, const PictureCut& cut) {
  LosslessJpegCut stored(picture);
  const int orientation = stored.Orientation();
  TellOrientation(picture, orientation, cut);
  if (!cut.auto_orient || orientation == 1) return stored;
  return LosslessJpegCut(TurnJpegUpright(stored.File(), orientation));
}

// The preview of the cut of `picture`, read from `source` when given (a dry run's,
// not yet read), else from the picture's file opened again.
std::shared_ptr<PixelBuffer> PreviewOf(const std::string& picture, RowSource* source, const GridLayout& layout,
                                       const PictureCut& cut) {
  if (const int32_t smallest = SmallestPreview(layout); smallest > cut.preview_size) {
    throw EConvertError(Formatted(_("a preview of %1$d pixels cannot show every tile of this grid: it needs "
                                    "--preview-size %2$d or more"),
                                  cut.preview_size, smallest));
  }
  if (source != nullptr) return DrawCutPreview(*source, layout, cut.preview_size, ThrowIfStopped);
  struct stat status {};
  if (picture == "-" || ::stat(picture.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw EConvertError(_("a preview beside the fragments reads the picture a second time, which only a file gives: "
                          "make it with --dry-run"));
  }
  const std::unique_ptr<RowSource> again = RowsToCut(picture, cut).rows;
  return DrawCutPreview(*again, layout, cut.preview_size, ThrowIfStopped);
}

// Checks the folder before anything is written, writes the fragments `names` into a
// staging folder by `write` (given the staging folder's path) and commits them with
// the files of earlier cuts that go (found again just before the commit, since the
// folder may have changed meanwhile): every message names final paths. The preview,
// made first, and the manifest's record follow the commit; a dry run only checks the
// folder, and writes nothing into it.
void WriteThroughStaging(const std::string& picture, RowSource* unread, const std::string& folder,
                         const GridLayout& layout, const std::vector<std::string>& names, const PictureCut& cut,
                         const PictureKind& kind, const std::function<void(const std::string& staging)>& write) {
  const auto destination = [&] {
    return CheckDestination(folder, names, cut.names, kind.extensions.front(), cut.overwrite);
  };
  // A commit cut short by an earlier run is rolled back before the folder is looked at;
  // a dry run leaves the folder as it is.
  if (!cut.dry_run && !RemoveStaleStagingFoldersOf(folder) && cut.on_notice) {
    cut.on_notice(Formatted(_("%s: the earlier files of an interrupted cut could not all be put back; they are kept "
                              "for the next cut into this folder to put back"),
                            ShellQuoted(folder).c_str()));
  }
  destination();
  const std::shared_ptr<PixelBuffer> preview =
      cut.preview.empty() ? nullptr : PreviewOf(picture, cut.dry_run ? unread : nullptr, layout, cut);
  if (!cut.dry_run) {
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
  if (preview) WriteCutPreview(*preview, cut.preview);
  if (cut.on_cut) cut.on_cut(layout, names);
}

// Fragments cut from the JPEG file itself, never decoded.
void CutLosslessly(const std::string& picture, const std::string& folder, const PictureCut& cut) {
  const LosslessJpegCut jpeg = OpenLosslessly(picture, cut);
  const GridLayout grid = AcceptGrid(cut, jpeg.Width(), jpeg.Height());
  if (cut.on_grid) cut.on_grid(int64_t{grid.ColumnCount()} * grid.RowCount());
  const std::vector<std::string> names = FragmentNames(cut, *cut.kind, grid);
  WriteThroughStaging(picture, nullptr, folder, grid, names, cut, *cut.kind, [&](const std::string& staging) {
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back(staging + name);
    // Cutting in memory takes a while and looks at no signal: not begun once stopped.
    ThrowIfStopped();
    // A stop signal stops the writing at the next fragment.
    const auto written = [&cut] {
      if (cut.on_fragment) cut.on_fragment();
      ThrowIfStopped();
    };
    // The windows' grid keeps its refusal, which offers the nearest grids that work.
    if (grid.Plain()) {
      jpeg.CutInto(grid.ColumnCount(), grid.RowCount(), paths, cut.threads, written);
    } else {
      jpeg.CutInto(grid, cut.grid, paths, cut.threads, written);
    }
  });
}

}  // namespace

void CutPictureInto(const std::string& picture, const std::string& folder, const PictureCut& cut) {
  if (cut.kind != nullptr && cut.kind->cut_from_file) {
    // Fragments cut from the file are of its one picture: another page is refused as
    // the picture's reader refuses it.
    if (cut.reading.page != 1) OpenRowSource(picture, cut.reading);
    CutLosslessly(picture, folder, cut);
    return;
  }
  const OpenedPicture opened = RowsToCut(picture, cut);
  TellOrientation(picture, opened.rows->Orientation(), cut);
  // Without --format, each picture's own kind's default: nothing of it lost.
  const PictureKind& kind = cut.kind != nullptr ? *cut.kind : FragmentKindOf(*opened.kind);
  const std::unique_ptr<RowSource> converted = FragmentRows(*opened.rows, kind, cut.background);
  RowSource& source = converted != nullptr ? *converted : *opened.rows;
  const GridLayout grid = AcceptGrid(cut, source.Width(), source.Height());
  if (cut.on_grid) cut.on_grid(int64_t{grid.ColumnCount()} * grid.RowCount());
  const std::vector<std::string> names = FragmentNames(cut, kind, grid);
  WriteThroughStaging(picture, opened.rows.get(), folder, grid, names, cut, kind, [&](const std::string& staging) {
    StreamedCut streamed;
    streamed.columns = grid.ColumnCount();
    streamed.rows = grid.RowCount();
    streamed.layout = &grid;
    streamed.threads = cut.threads;
    streamed.path_of = [&](int32_t k) { return staging + names[static_cast<std::size_t>(k)]; };
    streamed.write = kind.writer;
    streamed.in_bands = kind.in_bands;
    streamed.written = cut.on_fragment;
    // A stop signal stops the cutting before its next read or write.
    streamed.checkpoint = ThrowIfStopped;
    CutStreamed(source, streamed);
  });
}

}  // namespace mosaic
