#include "cli/picture_cut.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <random>
#include <unordered_set>
#include <vector>

#include "cli/destination.h"
#include "cli/one_line.h"
#include "core/grid_rules.h"
#include "core/lossless_cutting.h"
#include "core/row_sources.h"
#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/base/integer_text.h"
#include "platform/system/errno_text.h"
#include "platform/system/files.h"
#include "platform/system/set_commit.h"

namespace mosaic {

namespace {

// The grid of the picture: the texts as typed, or those --tile gives, through the
// acceptance of "принять"; its refusals with the windows' texts.
Grid AcceptGrid(const PictureCut& cut, int32_t width, int32_t height) {
  std::string columns = cut.columns;
  std::string rows = cut.rows;
  if (cut.tile) {
    if (width % cut.tile->width != 0 || height % cut.tile->height != 0) {
      throw EConvertError(OneLine(kNotDivisibleMessage));
    }
    columns = IntToStr(width / cut.tile->width);
    rows = IntToStr(height / cut.tile->height);
    if (!GridGiven(columns, rows)) throw EConvertError(OneLine(kNoGridMessage));
  }
  const std::optional<Grid> grid = DividingGrid(columns, rows, width, height);
  if (!grid) throw EConvertError(OneLine(kNotDivisibleMessage));
  return *grid;
}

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

// A folder of a new name beginning with `prefix`, made as CreateDir makes folders (so
// with the permissions the umask leaves); its path, ending in "/". Its failure is told
// for `folder`, the folder the user named: made beside it (`beside`) or inside it.
std::string MakeFreshFolder(const std::string& prefix, const std::string& folder, bool beside) {
  static std::atomic<unsigned> made{0};
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%d-%u-%08x", static_cast<int>(::getpid()), made++, random());
    const std::string path = prefix + suffix;
    const int error = TryCreateDir(path);
    if (error == 0) return path + "/";
    if (error != EEXIST || attempt == 100) {
      throw beside ? CreateDirError(folder, error) : WriteIntoFolderError(folder, error);
    }
  }
}

// The hidden folder the fragments are written into first: beside the output folder
// when that does not exist yet, so that one rename makes it with every file in it;
// otherwise inside it, and the files are put at their names as one set (CommitSet),
// the old files of those names landing in it. On every path out, what is left in it
// is deleted, then the folder.
class StagingFolder {
 public:
  StagingFolder(const std::string& folder, const std::vector<std::string>& names) : folder_(folder), names_(names) {
    const std::string bare = folder.substr(0, folder.size() - 1);
    const std::size_t slash = bare.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "" : bare.substr(0, slash + 1);
    beside_ = !DirectoryExists(folder);
    ForceDirectories(beside_ ? (parent.empty() ? "." : parent) : folder);
    path_ = beside_ ? MakeFreshFolder(parent + "." + bare.substr(slash + 1) + ".mosaic-cut-", folder, true)
                    : MakeFreshFolder(folder + ".mosaic-cut-", folder, false);
  }
  ~StagingFolder() {
    if (renamed_) return;
    // The new files, or after a commit the old ones: swapped in under their names, or
    // moved aside with the displaced ones.
    for (const std::string& name : names_) {
      ::unlink((path_ + name).c_str());
      ::unlink((AsidePath() + name).c_str());
    }
    for (const std::string& name : displaced_) ::unlink((AsidePath() + name).c_str());
    ::rmdir(AsidePath().c_str());
    ::rmdir(path_.c_str());
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::string& Path() const { return path_; }

  // Moves every file to its name in the output folder, and the files `destination`
  // finds there of earlier cuts out of the way, as one set (CommitSet). `destination`
  // checks the folder as it is now, since it may have appeared or changed since the
  // cut began; it raises to refuse, or returns the files to move aside.
  void Commit(const std::function<std::vector<std::string>()>& destination) {
    if (beside_) {
      const std::string bare = path_.substr(0, path_.size() - 1);
      if (std::rename(bare.c_str(), folder_.substr(0, folder_.size() - 1).c_str()) == 0) {
        renamed_ = true;
        return;
      }
      // Made by someone else meanwhile: the files go in as into any existing folder.
      if (errno != EEXIST && errno != ENOTEMPTY) throw CreateDirError(folder_, errno);
    }
    displaced_ = destination();
    CommitSet(path_, folder_, names_, displaced_, AsidePath());
  }

 private:
  std::string AsidePath() const { return path_ + "aside/"; }

  std::string folder_;
  const std::vector<std::string>& names_;
  std::vector<std::string> displaced_;
  std::string path_;
  bool beside_ = false;
  bool renamed_ = false;  // the staging folder became the output folder
};

// Checks the folder, writes the fragments `names` into a staging folder by `write`
// (given the staging folder's path) and commits them: every message names final paths.
void WriteThroughStaging(const std::string& folder, const std::vector<std::string>& names, const PictureCut& cut,
                         const std::function<void(const std::string& staging)>& write) {
  const auto destination = [&] {
    return CheckDestination(folder, names, cut.names, cut.kind->extensions.front(), cut.overwrite);
  };
  destination();
  StagingFolder staging(folder, names);
  try {
    write(staging.Path());
  } catch (...) {
    RethrowWithFinalPaths(staging.Path(), folder);
  }
  staging.Commit(destination);
}

// Fragments cut from the JPEG file itself, never decoded.
void CutLosslessly(const std::string& picture, const std::string& folder, const PictureCut& cut) {
  const LosslessJpegCut jpeg(picture);
  const Grid grid = AcceptGrid(cut, jpeg.Width(), jpeg.Height());
  const std::vector<std::string> names = FragmentNames(cut, grid);
  WriteThroughStaging(folder, names, cut, [&](const std::string& staging) {
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back(staging + name);
    jpeg.CutInto(grid.columns, grid.rows, paths, cut.threads, cut.on_fragment);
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
  const std::vector<std::string> names = FragmentNames(cut, grid);
  WriteThroughStaging(folder, names, cut, [&](const std::string& staging) {
    StreamedCut streamed;
    streamed.columns = grid.columns;
    streamed.rows = grid.rows;
    streamed.threads = cut.threads;
    streamed.path_of = [&](int32_t k) { return staging + names[static_cast<std::size_t>(k)]; };
    streamed.write = [&](const PixelView& tile, const std::string& path) {
      cut.kind->writer(tile, path);
      if (cut.on_fragment) cut.on_fragment();
    };
    CutStreamed(*source, streamed);
  });
}

}  // namespace mosaic
