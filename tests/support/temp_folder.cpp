/*
 * Creates and removes a test's folder, and lists, reads and writes files for the checks. Listing
 * and reading report no errors, while creating and writing throw.
 */
#include "support/temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace mosaic {

TempFolder::TempFolder() {
  // Always under /tmp, never under TMPDIR, which tests point at folders they check.
  std::string pattern = "/tmp/mosaic-test-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("Cannot create a test folder " + pattern);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Entries() const { return FolderEntries(path_); }

std::vector<std::string> FolderEntries(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // An error while opening or advancing ends the loop; names already read are kept.
  for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<unsigned char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("Cannot write " + path);
}

}  // namespace mosaic
