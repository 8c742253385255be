/*
 * Finds the files in a destination folder that a new cut would replace or be mixed with, and
 * rewrites errors so that they show the final folder instead of the hidden one. CheckDestination
 * sorts the folder's entries into names this cut writes and names that merely fit its pattern,
 * then refuses or returns the second group. RethrowWithFinalPaths works on the exception in
 * flight, catching it again to learn its class.
 */
#include "cli/destination.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unordered_set>

#include "cli/shell_quoting.h"
#include "cli/translation.h"
#include "platform/base/errors.h"
#include "platform/system/errno_text.h"
#include "platform/system/files.h"
#include "platform/system/target_folder.h"

namespace mosaic {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsFolderEntry(const std::string& folder, const dirent& entry) {
  // Some file systems leave the type unknown, and only then is lstat needed. It does not follow
  // links, so a link to a folder counts as no folder, just as DT_LNK does.
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat info {};
  return ::lstat((folder + entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again without end.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::vector<std::string> CheckDestination(const std::string& folder, const std::vector<std::string>& names,
                                          const FragmentNamePattern& pattern, std::string_view extension,
                                          bool overwrite) {
  CheckFolderTakes(folder, names);
  if (!DirectoryExists(folder)) return {};
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) throw EInOutError("Cannot read folder", folder, ErrnoText(errno));
  const std::unordered_set<std::string> written(names.begin(), names.end());
  std::vector<std::string> taken;  // names of this cut that files already have
  std::vector<std::string> displaced;
  // readdir returns null both at the end and on failure, and only errno tells them apart. It is
  // cleared before each call, since the work on an entry may have set it.
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (written.contains(name)) {
      taken.push_back(name);
    } else if (pattern.Matches(name, extension) && !IsFolderEntry(folder, *entry)) {
      displaced.push_back(name);
    }
    errno = 0;
  }
  if (errno != 0) throw EInOutError("Cannot read folder", folder, ErrnoText(errno));
  std::sort(displaced.begin(), displaced.end());
  // If the cut writes 1.bmp to 4.bmp and the folder holds 1.bmp to 16.bmp, all fitting the
  // pattern, 4 are taken and 12 displaced: the refusal counts 16, while overwriting returns the
  // 12.
  const std::size_t earlier = taken.size() + displaced.size();
  if (earlier > 0 && !overwrite) {
    // The example is the first of this cut's names that is taken, else an earlier cut's.
    const auto first_taken = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
      return std::find(taken.begin(), taken.end(), name) != taken.end();
    });
    // With no name taken, `earlier` above 0 means that `displaced` is not empty, so front() is
    // valid.
    const std::string example = first_taken != names.end() ? *first_taken : displaced.front();
    throw EFCreateError(Formatted(_("Folder %1$s already holds files under fragment names, %2$zu in all (such as "
                                    "%3$s): use --overwrite to replace them with this cut"),
                                  ShellQuoted(folder).c_str(), earlier, ShellQuoted(folder + example).c_str()));
  }
  return displaced;
}

namespace {

// `error` again as its own class, `staging` in its path and text told as `folder`.
template <typename Error>
[[noreturn]] void ThrowWithFinalPaths(const Error& error, const std::string& staging, const std::string& folder) {
  if (error.Path().empty()) throw Error(Replaced(error.what(), staging, folder));
  throw Error(error.Action(), Replaced(error.Path(), staging, folder), Replaced(error.Reason(), staging, folder));
}

}  // namespace

void RethrowWithFinalPaths(const std::string& staging, const std::string& folder) {
  // An error that names no hidden path, or is not the platform's, goes on as it is,
  // with its own class.
  try {
    // A bare throw needs an exception being handled; without one the program terminates. When the
    // text does contain `staging`, this handler ends and the caller's exception is current again,
    // ready for the second throw below.
    throw;
  } catch (const Exception& error) {
    if (std::string_view(error.what()).find(staging) == std::string_view::npos) throw;
  }
  try {
    throw;
  } catch (const EFCreateError& error) {
    ThrowWithFinalPaths(error, staging, folder);
  } catch (const EInOutError& error) {
    ThrowWithFinalPaths(error, staging, folder);
  } catch (const EInvalidGraphic& error) {
    ThrowWithFinalPaths(error, staging, folder);
  } catch (const EOutOfResources& error) {
    ThrowWithFinalPaths(error, staging, folder);
  } catch (const EConvertError& error) {
    ThrowWithFinalPaths(error, staging, folder);
  }
  throw;  // not reached: each path above throws
}

}  // namespace mosaic
