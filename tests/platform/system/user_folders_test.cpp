// The user's pictures folder: XDG_PICTURES_DIR read from user-dirs.dirs, then
// ~/Pictures, then the home folder; and the folder the fragments then go to.
#include "platform/system/user_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scoped_environment.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

namespace fs = std::filesystem;

struct UserDirsCase {
  const char* name;
  const char* text;  // the file's text
  std::optional<std::string> expected;  // "~" stands for the home folder
};

// Accepted is a quoted value that is absolute or starts with $HOME as a whole name, so $HOMEWORK
// does not count. Any other form gives no value and not an error. Inside the quotes a backslash
// makes the next quote or backslash literal: a \"b\" \\c in the file becomes a "b" \c. A trailing
// slash is kept as written, which is why "~/" and "~" are separate cases.
const UserDirsCase kUserDirsCases[] = {
    {"AsTheDesktopWritesIt",
     "# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
     "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
     "~/Pictures"},
    {"CyrillicName", "XDG_PICTURES_DIR=\"$HOME/Изображения\"\n", "~/Изображения"},
    {"AbsolutePath", "XDG_PICTURES_DIR=\"/srv/photos\"", "/srv/photos"},
    {"HomeItself", "XDG_PICTURES_DIR=\"$HOME/\"\n", "~/"},
    {"HomeWithoutSlash", "XDG_PICTURES_DIR=\"$HOME\"\n", "~"},
    {"EscapedQuoteAndBackslash", "XDG_PICTURES_DIR=\"$HOME/a \\\"b\\\" \\\\c\"\n", "~/a \"b\" \\c"},
    {"LastLineWins", "XDG_PICTURES_DIR=\"$HOME/one\"\nXDG_PICTURES_DIR=\"$HOME/two\"\n", "~/two"},
    {"IndentedLine", "  \tXDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "~/Pictures"},
    {"CommentedOut", "# XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", std::nullopt},
    {"RelativePathIgnored", "XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt},
    {"OtherVariableAfterHome", "XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", std::nullopt},
    {"UnquotedIgnored", "XDG_PICTURES_DIR=$HOME/Pictures\n", std::nullopt},
    {"UnclosedQuoteIgnored", "XDG_PICTURES_DIR=\"$HOME/Pictures\n", std::nullopt},
    {"OnlyOtherFolders", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
    {"EmptyFile", "", std::nullopt},
};

class UserDirsTest : public testing::TestWithParam<UserDirsCase> {};

TEST_P(UserDirsTest, ReadsThePicturesFolder) {
  const UserDirsCase& entry = GetParam();
  const std::string home = "/home/юзер";
  std::optional<std::string> expected = entry.expected;
  // Puts the test's home in place of "~": "~/Pictures" becomes "/home/юзер/Pictures", and "~"
  // alone becomes the home folder with nothing after it.
  if (expected && expected->starts_with('~')) expected = home + expected->substr(1);
  EXPECT_EQ(XdgPicturesDir(entry.text, home), expected);
}

INSTANTIATE_TEST_SUITE_P(UserFolders, UserDirsTest, testing::ValuesIn(kUserDirsCases),
                         [](const testing::TestParamInfo<UserDirsCase>& info) { return info.param.name; });

TEST(UserFolders, HomeFromTheEnvironmentOrTheAccount) {
  {
    // The inner scope ends this setting before HOME is changed again below, so the two never
    // overlap.
    const ScopedEnvironment home("HOME", "/some/where");
    EXPECT_EQ(HomeFolder(), "/some/where");
  }
  // No value means that the variable is removed, not set to empty; the folder then has to come
  // from the user's account.
  const ScopedEnvironment home("HOME", std::nullopt);
  EXPECT_FALSE(HomeFolder().empty()) << "the account of this user has a home folder";
}

// Which folders exist decides: the XDG one when it is there, else ~/Pictures, else home.
struct FallbackCase {
  const char* name;
  const char* user_dirs;       // the text of user-dirs.dirs; nullptr: no such file
  bool make_xdg_folder;        // make home/Картинки
  bool make_pictures;          // make home/Pictures
  const char* expected;        // relative to home, with the trailing "/"
};

// Without user-dirs.dirs, the folder Картинки is not used even though it exists, as nothing names
// it. In the last case home itself is the chosen folder and it exists, so it wins over an existing
// Pictures; its value already ends in a slash, and the result must not have two.
const FallbackCase kFallbackCases[] = {
    {"XdgFolder", "XDG_PICTURES_DIR=\"$HOME/Картинки\"\n", true, true, "Картинки/"},
    {"XdgFolderMissing", "XDG_PICTURES_DIR=\"$HOME/Картинки\"\n", false, true, "Pictures/"},
    {"NoUserDirsFile", nullptr, true, true, "Pictures/"},
    {"NoPicturesFolderAtAll", nullptr, false, false, ""},
    {"XdgPointsAtHome", "XDG_PICTURES_DIR=\"$HOME/\"\n", false, true, ""},
};

class PicturesFolderTest : public testing::TestWithParam<FallbackCase> {};

// Each case runs four times: once with the folders passed in directly, then through the
// environment with three states of XDG_CONFIG_HOME. All four must agree.
TEST_P(PicturesFolderTest, FallsBackToPicturesThenHome) {
  const FallbackCase& entry = GetParam();
  const TempFolder root;
  const std::string home = root.Path() + "/home";
  const std::string config = root.Path() + "/config";
  fs::create_directories(home);
  fs::create_directories(config);
  if (entry.user_dirs != nullptr) WriteTextFile(config + "/user-dirs.dirs", entry.user_dirs);
  if (entry.make_xdg_folder) fs::create_directory(home + "/Картинки");
  if (entry.make_pictures) fs::create_directory(home + "/Pictures");
  EXPECT_EQ(PicturesFolder(home, config), home + "/" + entry.expected);

  // The same through the environment, with XDG_CONFIG_HOME set and with ~/.config.
  const ScopedEnvironment home_variable("HOME", home);
  {
    const ScopedEnvironment config_variable("XDG_CONFIG_HOME", config);
    EXPECT_EQ(UserPicturesFolder(), home + "/" + entry.expected);
  }
  // Moves the same settings to the place used by default. This has to come after the check above,
  // because the old config folder no longer exists from here on.
  fs::rename(config, home + "/.config");
  // A relative XDG_CONFIG_HOME is ignored and treated like an unset one, so both values lead to
  // ~/.config.
  for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("relative")}) {
    const ScopedEnvironment config_variable("XDG_CONFIG_HOME", value);
    EXPECT_EQ(UserPicturesFolder(), home + "/" + entry.expected) << value.value_or("(unset)");
  }
}

INSTANTIATE_TEST_SUITE_P(UserFolders, PicturesFolderTest, testing::ValuesIn(kFallbackCases),
                         [](const testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

// With an empty home the result is empty too, and not "/" or "/Pictures/", which would point at
// the root of the file system.
TEST(UserFolders, NoHomeNoPicturesFolder) { EXPECT_EQ(PicturesFolder("", "/etc/xdg"), ""); }

}  // namespace
