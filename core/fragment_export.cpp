#include "core/fragment_export.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/fragment_names.h"
#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/system/files.h"
#include "platform/system/user_folders.h"
#include "platform/system/usable_cores.h"
#include "platform/system/worker_threads.h"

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

// What became of the folder beside the executable, then what failed after it.
std::string RefusedThen(const std::string& refused, std::string_view failure) {
  return refused + "; " + std::string(failure);
}

// Runs `write`; an error it raises in the pictures folder's Moz keeps its class and
// gets `refused`, what became of the folder beside the executable, before its message.
template <class Write>
void AfterRefusal(const std::string& refused, Write&& write) {
  if (refused.empty()) return write();
  try {
    write();
  } catch (const EFCreateError& error) {
    throw EFCreateError(RefusedThen(refused, error.what()));
  } catch (const EInOutError& error) {
    throw EInOutError(RefusedThen(refused, error.what()));
  }
}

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

// What the writing into a fresh folder left: the number of fragments from the first on
// that are all written, and the message of a file written past them that could not be
// deleted again ("" when none).
struct FreshExport {
  int32_t written = 0;
  std::string undeleted;
};

// Writes the first `count` fragments into a folder this press has just made, several at
// a time, each thread taking the next number in order. The files of higher numbers than
// the first one missing that did get written are deleted again, so the folder holds
// exactly what a one-by-one export that stopped there would have left (nothing else was
// in it before). A helper thread that cannot start leaves its share to the others and
// to the calling thread.
FreshExport SaveIntoFreshFolder(const FragmentList& list, const std::string& folder, int32_t count) {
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
    WorkerThreads helpers;
    for (int t = 1; t < threads; ++t) helpers.Start(work);
    work();
  }
  FreshExport result;
  const auto first_missing = std::find(written.begin(), written.end(), 0);
  result.written = static_cast<int32_t>(first_missing - written.begin());
  std::vector<std::string> later_files;
  for (auto later = first_missing; later != written.end(); ++later) {
    if (*later != 0) later_files.push_back(FragmentPath(folder, static_cast<int32_t>(later - written.begin())));
  }
  result.undeleted = DeleteFiles(later_files);
  return result;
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
  if (error == 0 || (exists && !LacksRights(error))) return {folder, !exists, ""};
  if (!LacksRights(error)) throw CreateDirError(folder, error);
  const std::string refused = (exists ? WriteIntoFolderError(folder, error) : CreateDirError(folder, error)).what();
  const std::string fallback = PicturesOutputFolder();
  if (fallback.empty()) throw EInOutError(RefusedThen(refused, kNoHomeMessage));
  const bool fresh = !DirectoryExists(fallback);
  if (fresh) {
    if (const int fallback_error = TryCreateDir(fallback); fallback_error != 0) {
      throw EInOutError(RefusedThen(refused, CreateDirError(fallback, fallback_error).what()));
    }
  }
  return {fallback, fresh, refused};
}

std::string SaveFragments(const MosaicState& state, const FragmentList& list, ResultWindowPort& result,
                          const TApplication& app) {
  RequireCutFragments(state, list);
  const PreparedFolder prepared = PrepareOutputFolder(app);
  const std::string& folder = prepared.path;
  // Into a fresh folder the files are written several at a time; over the files of an
  // earlier split one by one, since replacing files from several threads at once is
  // slower than from one. After a failure in a fresh folder the export goes on one by
  // one from the first fragment not written, so the error raised and the files left are
  // those of an export in order.
  const int32_t count = state.FragmentCount;
  AfterRefusal(prepared.refused, [&] {
    const FreshExport parallel = prepared.fresh ? SaveIntoFreshFolder(list, folder, count) : FreshExport{};
    try {
      for (int32_t k = parallel.written; k < count; ++k) SaveFragment(list, folder, k);
    } catch (const EFCreateError& error) {
      // A file past the one that failed is still there: the folder holds more than the
      // one-by-one export would have left, and the message says which.
      if (parallel.undeleted.empty()) throw;
      throw EFCreateError(std::string(error.what()) + "\n" + parallel.undeleted);
    }
  });
  // Set only once every file is written, so the text never claims a split that failed.
  result.SetStatusText(std::string(kSavedStatus) + folder);
  return folder;
}

}  // namespace mosaic
