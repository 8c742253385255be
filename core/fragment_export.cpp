#include "core/fragment_export.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <thread>
#include <vector>

#include "core/fragment_names.h"
#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/system/files.h"
#include "platform/system/user_folders.h"
#include "platform/system/usable_cores.h"

namespace mosaic {

namespace {

// Only a list that the last cutting filled completely holds the mosaic; blanks left by
// a failed conversion or an interrupted cutting are not fragments of the picture.
void RequireCutFragments(const MosaicState& state, const FragmentList& list) {
  const int32_t count = state.FragmentCount;
  if (count <= 0 || list.Fragments.size() != static_cast<std::size_t>(count) || list.CutCount < count) {
    throw EInvalidGraphic(std::string(kNotCutMessage));
  }
}

// The errors by which a folder refuses this process for lack of rights, rather than
// for what is (or is not) there.
bool LacksRights(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Creating files in a folder scales to about four threads; beyond that they wait for
// each other in the file system.
constexpr int kMostWritingThreads = 4;

// The windows' names: the number alone, with the extension of BMP files.
std::string FragmentPath(const std::string& folder, int32_t k) {
  return folder + FragmentNamePattern().NameOf(PlaceOf(k, 1), kBmpExtension);
}

void SaveFragment(const FragmentList& list, const std::string& folder, int32_t k) {
  list.Fragments[static_cast<std::size_t>(k)]->SaveToFile(FragmentPath(folder, k));
}

// Writes the first `count` fragments into a folder this press has just made, several at
// a time, each thread taking the next number in order. Returns the number of fragments
// from the first on that are all written; the files of higher numbers that did get
// written are deleted again, so the folder holds exactly what a one-by-one export that
// stopped there would have left (nothing else was in it before).
int32_t SaveIntoFreshFolder(const FragmentList& list, const std::string& folder, int32_t count) {
  const int threads = std::min({UsableCores(), kMostWritingThreads, static_cast<int>(count)});
  std::atomic<int32_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<char> written(static_cast<std::size_t>(count), 0);
  const auto work = [&] {
    for (int32_t k; !failed && (k = next++) < count;) {
      try {
        SaveFragment(list, folder, k);
        written[static_cast<std::size_t>(k)] = 1;
      } catch (...) {  // the one-by-one export after this reports the error
        failed = true;
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
  }
  const auto first_missing = std::find(written.begin(), written.end(), 0);
  for (auto later = first_missing; later != written.end(); ++later) {
    if (*later != 0) DeleteFile(FragmentPath(folder, static_cast<int32_t>(later - written.begin())));
  }
  return static_cast<int32_t>(first_missing - written.begin());
}

}  // namespace

std::string OutputFolder(const TApplication& app) { return ExtractFilePath(app.ExeName()) + "Moz/"; }

std::string PicturesOutputFolder() {
  const std::string pictures = UserPicturesFolder();
  return pictures.empty() ? "" : pictures + "Moz/";
}

PreparedFolder PrepareOutputFolder(const TApplication& app) {
  const std::string folder = OutputFolder(app);
  // A plain file named "Moz" is not a folder: creating the folder then fails with the
  // reason, rather than the fragments being written into a path that cannot hold them.
  const bool exists = DirectoryExists(folder);
  const int error = exists ? FolderWriteError(folder) : TryCreateDir(folder);
  if (error == 0 || (exists && !LacksRights(error))) return {folder, !exists};
  const std::string fallback = LacksRights(error) ? PicturesOutputFolder() : "";
  if (fallback.empty()) throw CreateDirError(folder, error);
  const bool fresh = !DirectoryExists(fallback);
  if (fresh) CreateDir(fallback);
  return {fallback, fresh};
}

std::string SaveFragments(const MosaicState& state, const FragmentList& list, ResultWindowPort& result,
                          const TApplication& app) {
  RequireCutFragments(state, list);
  const auto [folder, fresh] = PrepareOutputFolder(app);
  // Into a fresh folder the files are written several at a time; over the files of an
  // earlier split one by one, since replacing files from several threads at once is
  // slower than from one. After a failure in a fresh folder the export goes on one by
  // one from the first fragment not written, so the error raised and the files left are
  // those of an export in order.
  const int32_t count = state.FragmentCount;
  for (int32_t k = fresh ? SaveIntoFreshFolder(list, folder, count) : 0; k < count; ++k) {
    SaveFragment(list, folder, k);
  }
  // Set only once every file is written, so the text never claims a split that failed.
  result.SetStatusText(std::string(kSavedStatus) + folder);
  return folder;
}

}  // namespace mosaic
