/*
 * Finds the user's pictures folder from the environment, the account database and the XDG
 * user-dirs file. UserPicturesFolder gathers the home and configuration folders and passes them to
 * PicturesFolder, which reads the file, has XdgPicturesDir parse its text and falls back step by
 * step to the home folder. The parser touches no file, and whether its result exists is checked
 * only afterwards.
 */
#include "platform/system/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "platform/system/files.h"

namespace mosaic {

namespace {

constexpr std::string_view kPicturesKey = "XDG_PICTURES_DIR=";

// `path` must not be empty, since back() is called on it. "/a//" becomes "/a/", and "/" stays as
// it is.
std::string WithTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.back() != '/') path += '/';
  return path;
}

// The text between the double quotes that open `value`, backslash escapes undone;
// none when the quotes do not close.
std::optional<std::string> Unquoted(std::string_view value) {
  if (!value.starts_with('"')) return std::nullopt;
  std::string text;
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '"') return text;
    // Stepping over the backslash here keeps an escaped quote from ending the text.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    text += value[i];
  }
  return std::nullopt;
}

// A file that cannot be opened gives empty text, so a missing user-dirs.dirs simply sets nothing.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::string HomeFolder() {
  if (std::string home = EnvironmentValue("HOME"); !home.empty()) return home;
  const passwd* account = ::getpwuid(::getuid());
  return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

std::optional<std::string> XdgPicturesDir(const std::string& user_dirs_text, const std::string& home) {
  std::optional<std::string> found;
  std::istringstream lines(user_dirs_text);
  for (std::string line; std::getline(lines, line);) {
    std::string_view rest(line);
    // A blank line has no such character; min turns npos into the line's length, which
    // remove_prefix accepts.
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    if (!rest.starts_with(kPicturesKey)) continue;
    const std::optional<std::string> value = Unquoted(rest.substr(kPicturesKey.size()));
    if (!value) continue;
    // With home "/home/u", "$HOME/Pics" becomes "/home/u/Pics". "$HOMEwork" fails the check of
    // character 5 and is ignored, leaving an earlier match in place.
    if (value->starts_with("$HOME") && (value->size() == 5 || (*value)[5] == '/')) {
      if (!home.empty()) found = home + value->substr(5);
    } else if (value->starts_with('/')) {
      found = value;
    }
  }
  return found;
}

std::string PicturesFolder(const std::string& home, const std::string& config_home) {
  if (home.empty()) return "";
  if (!config_home.empty()) {
    const std::optional<std::string> xdg = XdgPicturesDir(FileText(config_home + "/user-dirs.dirs"), home);
    if (xdg && DirectoryExists(*xdg)) return WithTrailingSlash(*xdg);
  }
  const std::string pictures = WithTrailingSlash(home) + "Pictures/";
  return DirectoryExists(pictures) ? pictures : WithTrailingSlash(home);
}

std::string UserPicturesFolder() {
  const std::string home = HomeFolder();
  std::string config_home = EnvironmentValue("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative configuration folder.
  if (!config_home.starts_with('/')) config_home = home.empty() ? "" : home + "/.config";
  return PicturesFolder(home, config_home);
}

}  // namespace mosaic
