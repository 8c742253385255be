#include "cli/picture_cut.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <unordered_set>
#include <vector>

#include "cli/one_line.h"
#include "core/grid_rules.h"
#include "core/lossless_cutting.h"
#include "core/row_sources.h"
#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/base/integer_text.h"
#include "platform/system/errno_text.h"
#include "platform/system/files.h"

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
// with the permissions the umask leaves); its path, ending in "/".
std::string MakeFreshFolder(const std::string& prefix) {
  static std::atomic<unsigned> made{0};
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%d-%u-%08x", static_cast<int>(::getpid()), made++, random());
    const std::string path = prefix + suffix;
    const int error = TryCreateDir(path);
    if (error == 0) return path + "/";
    if (error != EEXIST || attempt == 100) throw CreateDirError(path + "/", error);
  }
}

// The hidden folder the fragments are written into first: beside the output folder
// when that does not exist yet, so that one rename makes it with every file in it;
// otherwise inside it, and each file is moved to its name. On every path out, what is
// left in it is deleted, then the folder.
class StagingFolder {
 public:
  StagingFolder(const std::string& folder, const std::vector<std::string>& names) : folder_(folder), names_(names) {
    const std::string bare = folder.substr(0, folder.size() - 1);
    const std::size_t slash = bare.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "" : bare.substr(0, slash + 1);
    beside_ = !DirectoryExists(folder);
    ForceDirectories(beside_ ? (parent.empty() ? "." : parent) : folder);
    path_ = beside_ ? MakeFreshFolder(parent + "." + bare.substr(slash + 1) + ".mosaic-cut-")
                    : MakeFreshFolder(folder + ".mosaic-cut-");
  }
  ~StagingFolder() {
    if (renamed_) return;
    for (std::size_t k = moved_; k < names_.size(); ++k) ::unlink((path_ + names_[k]).c_str());
    ::rmdir(path_.c_str());
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::string& Path() const { return path_; }

  // Moves every file to its name in the output folder.
  void Commit() {
    if (beside_) {
      const std::string bare = path_.substr(0, path_.size() - 1);
      if (std::rename(bare.c_str(), folder_.substr(0, folder_.size() - 1).c_str()) == 0) {
        renamed_ = true;
        return;
      }
      // Made by someone else meanwhile: the files go in one by one.
      if (errno != EEXIST && errno != ENOTEMPTY) throw CreateDirError(folder_, errno);
    }
    for (; moved_ < names_.size(); ++moved_) {
      const std::string target = folder_ + names_[moved_];
      if (std::rename((path_ + names_[moved_]).c_str(), target.c_str()) != 0) {
        throw EFCreateError("Cannot create file " + target + ": " + ErrnoText(errno));
      }
    }
  }

 private:
  std::string folder_;
  const std::vector<std::string>& names_;
  std::string path_;
  bool beside_ = false;
  bool renamed_ = false;  // the staging folder became the output folder
  std::size_t moved_ = 0;  // the files from the first on that are at their names
};

// Fragments cut from the JPEG file itself, never decoded.
void CutLosslessly(const std::string& picture, const std::string& folder, const PictureCut& cut) {
  const LosslessJpegCut jpeg(picture);
  const Grid grid = AcceptGrid(cut, jpeg.Width(), jpeg.Height());
  const std::vector<std::string> names = FragmentNames(cut, grid);
  StagingFolder staging(folder, names);
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(staging.Path() + name);
  jpeg.CutInto(grid.columns, grid.rows, paths, cut.threads, cut.on_fragment);
  staging.Commit();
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
  StagingFolder staging(folder, names);
  StreamedCut streamed;
  streamed.columns = grid.columns;
  streamed.rows = grid.rows;
  streamed.threads = cut.threads;
  streamed.path_of = [&](int32_t k) { return staging.Path() + names[static_cast<std::size_t>(k)]; };
  streamed.write = cut.kind->writer;
  streamed.in_bands = cut.kind->in_bands;
  streamed.written = cut.on_fragment;
  CutStreamed(*source, streamed);
  staging.Commit();
}

}  // namespace mosaic
