/*
 * Wraps POSIX folder and file calls in two layers. TryCreateDir and TryDeleteFile return 0 or an
 * errno; CreateDir, ForceDirectories and DeleteFile build on them. The error builders turn an
 * errno into an EInOutError, so a caller holding only the number can raise the same message.
 */
#include "platform/system/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/errno_text.h"
#include "platform/system/file_reader.h"

namespace mosaic {

std::string ExtractFilePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CreateDir(const std::string& path) {
  if (const int error = TryCreateDir(path); error != 0) throw CreateDirError(path, error);
}

void ForceDirectories(const std::string& path) {
  // Starting at 1 keeps a leading "/" from being a level: "/a/b" gives "/a", then "/a/b" once find
  // returns npos.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string level = path.substr(0, end);
    if (!level.empty() && !DirectoryExists(level)) {
      const int error = TryCreateDir(level);
      // Another process may have made it meanwhile.
      if (error != 0 && !(error == EEXIST && DirectoryExists(level))) throw CreateDirError(level + "/", error);
    }
    // A final "/" ends the walk too: for "a/b/", end is 3 and end + 1 equals the size.
    if (end == std::string::npos || end + 1 >= path.size()) return;
  }
}

int TryCreateDir(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

EInOutError CreateDirError(const std::string& path, int error) {
  return EInOutError("Cannot create folder", path, ErrnoText(error));
}

// Making an entry needs search permission on the folder besides write permission.
int FolderWriteError(const std::string& path) { return ::access(path.c_str(), W_OK | X_OK) == 0 ? 0 : errno; }

EInOutError WriteIntoFolderError(const std::string& path, int error) {
  return EInOutError("Cannot write into folder", path, ErrnoText(error));
}

bool DeleteFile(const std::string& path) { return TryDeleteFile(path) == 0; }

int TryDeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

std::string DeleteFiles(const std::vector<std::string>& paths) {
  std::string failure;
  for (const std::string& path : paths) {
    const int error = TryDeleteFile(path);
    // A missing file counts as deleted; the first real failure is kept while the remaining paths
    // are still tried.
    if (error != 0 && error != ENOENT && failure.empty()) failure = "Cannot delete file " + path + ": " + ErrnoText(error);
  }
  return failure;
}

FileContents ReadWholeFileContents(const std::string& path) {
  FileReader file(path);
  return file.TakeWhole();
}

}  // namespace mosaic
