// Temporary folders for tests: a fresh folder removed with everything in it, and the
// system's folder for temporary files pointed at one for the lifetime of a test.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// Points TMPDIR at a fresh folder; restores the previous value when destroyed.
class ScopedTmpDir {
 public:
  ScopedTmpDir();
  ~ScopedTmpDir();
  ScopedTmpDir(const ScopedTmpDir&) = delete;
  ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

  const TempFolder& Folder() const { return folder_; }

 private:
  TempFolder folder_;
  std::optional<std::string> previous_;
};

// The names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& path);

// Reads a whole file for byte comparisons; empty when it cannot be read.
std::vector<unsigned char> FileBytes(const std::string& path);
void WriteTextFile(const std::string& path, const std::string& text);

}  // namespace mosaic
