// Temporary folders for tests: a fresh folder removed with everything in it, and the
// system's folder for temporary files pointed at one for the lifetime of a test.
#pragma once

#include <string>
#include <vector>

#include "support/scoped_environment.h"

namespace mosaic {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }  // no trailing "/"
  std::vector<std::string> Entries() const;            // names, sorted

 private:
  std::string path_;
};

// Points TMPDIR at `path` for the lifetime of the object; restores the previous value
// (or its absence) when destroyed.
class TmpDirAt : public ScopedEnvironment {
 public:
  explicit TmpDirAt(const std::string& path) : ScopedEnvironment("TMPDIR", path) {}
};

// Points TMPDIR at a fresh folder for the lifetime of the object.
class ScopedTmpDir {
 public:
  ScopedTmpDir() : pointed_(folder_.Path()) {}

  const TempFolder& Folder() const { return folder_; }

 private:
  TempFolder folder_;
  TmpDirAt pointed_;  // after folder_: restored before the folder is removed
};

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& path);

// Reads a whole file for byte comparisons; empty when it cannot be read.
std::vector<unsigned char> FileBytes(const std::string& path);
void WriteTextFile(const std::string& path, const std::string& text);

}  // namespace mosaic
