// The user's own folders as the desktop names them: the home folder, and the pictures
// folder of the XDG user directories (XDG_PICTURES_DIR in user-dirs.dirs, the file the
// desktop's xdg-user-dirs keeps in the user's configuration folder).
#pragma once

#include <optional>
#include <string>

namespace mosaic {

// $HOME, else the home folder of the user's account; "" when there is neither.
std::string HomeFolder();

// The value of XDG_PICTURES_DIR in the text of a user-dirs.dirs file: the last line
// XDG_PICTURES_DIR="..." whose value starts with "$HOME" (replaced by `home`) or "/";
// a backslash takes the next character as it is. None when no line qualifies.
std::optional<std::string> XdgPicturesDir(const std::string& user_dirs_text, const std::string& home);

// The pictures folder, with a trailing "/": XDG_PICTURES_DIR of
// `config_home`/user-dirs.dirs when it names an existing folder, else `home`/Pictures/
// when that exists, else `home`/. "" when `home` is empty.
std::string PicturesFolder(const std::string& home, const std::string& config_home);

// PicturesFolder of this process's user: HomeFolder(), and $XDG_CONFIG_HOME or else
// ~/.config.
std::string UserPicturesFolder();

}  // namespace mosaic
