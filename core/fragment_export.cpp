#include "core/fragment_export.h"

#include <cerrno>
#include <cstddef>

#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/base/integer_text.h"
#include "platform/system/files.h"
#include "platform/system/user_folders.h"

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

}  // namespace

std::string OutputFolder(const TApplication& app) { return ExtractFilePath(app.ExeName()) + "Moz/"; }

std::string PicturesOutputFolder() {
  const std::string pictures = UserPicturesFolder();
  return pictures.empty() ? "" : pictures + "Moz/";
}

std::string PrepareOutputFolder(const TApplication& app) {
  const std::string folder = OutputFolder(app);
  // A plain file named "Moz" is not a folder: creating the folder then fails with the
  // reason, rather than the fragments being written into a path that cannot hold them.
  const bool exists = DirectoryExists(folder);
  const int error = exists ? FolderWriteError(folder) : TryCreateDir(folder);
  if (error == 0 || (exists && !LacksRights(error))) return folder;
  const std::string fallback = LacksRights(error) ? PicturesOutputFolder() : "";
  if (fallback.empty()) throw CreateDirError(folder, error);
  if (!DirectoryExists(fallback)) CreateDir(fallback);
  return fallback;
}

std::string SaveFragments(const MosaicState& state, const FragmentList& list, ResultWindowPort& result,
                          const TApplication& app) {
  RequireCutFragments(state, list);
  const std::string folder = PrepareOutputFolder(app);
  for (int32_t k = 0; k < state.FragmentCount; ++k) {
    list.Fragments[static_cast<std::size_t>(k)]->SaveToFile(folder + IntToStr(k + 1) + ".bmp");
  }
  // Set only once every file is written, so the text never claims a split that failed.
  result.SetStatusText(std::string(kSavedStatus) + folder);
  return folder;
}

}  // namespace mosaic
