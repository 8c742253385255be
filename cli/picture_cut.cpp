#include "cli/picture_cut.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "cli/one_line.h"
#include "core/grid_rules.h"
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
    names.push_back(cut.names.NameOf(PlaceOf(k, grid.columns), cut.kind.extension));
    if (!seen.insert(names.back()).second) {
      throw EConvertError("The name pattern gives two fragments the name " + names.back());
    }
  }
  return names;
}

// The hidden folder the fragments are written into first; on every path out of the
// cutting, what is left in it (none once moved) is deleted, then the folder.
class StagingFolder {
 public:
  explicit StagingFolder(const std::string& folder) {
    std::string pattern = folder + ".mosaic-cut-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw CreateDirError(folder + ".mosaic-cut-XXXXXX/", errno);
    path_ = pattern + "/";
  }
  ~StagingFolder() {
    for (const std::string& name : *names_) ::unlink((path_ + name).c_str());
    ::rmdir(path_.c_str());
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::string& Path() const { return path_; }
  void Holds(const std::vector<std::string>& names) { names_ = &names; }

 private:
  std::string path_;
  static inline const std::vector<std::string> kNone{};
  const std::vector<std::string>* names_ = &kNone;
};

}  // namespace

void CutPictureInto(const std::string& picture, const std::string& folder, const PictureCut& cut) {
  const std::unique_ptr<RowSource> source = OpenRowSource(picture);
  const Grid grid = AcceptGrid(cut, source->Width(), source->Height());
  const std::vector<std::string> names = FragmentNames(cut, grid);
  ForceDirectories(folder);
  StagingFolder staging(folder);
  staging.Holds(names);
  StreamedCut streamed;
  streamed.columns = grid.columns;
  streamed.rows = grid.rows;
  streamed.threads = cut.threads;
  streamed.path_of = [&](int32_t k) { return staging.Path() + names[static_cast<std::size_t>(k)]; };
  streamed.write = [&](const PixelView& tile, const std::string& path) {
    cut.kind.write(tile, path);
    if (cut.on_fragment) cut.on_fragment();
  };
  CutStreamed(*source, streamed);
  for (const std::string& name : names) {
    const std::string target = folder + name;
    if (std::rename((staging.Path() + name).c_str(), target.c_str()) != 0) {
      throw EFCreateError("Cannot create file " + target + ": " + ErrnoText(errno));
    }
  }
}

}  // namespace mosaic
