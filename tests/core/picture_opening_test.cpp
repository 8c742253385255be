// Opening a picture file for the main window: the picture and the shared state take
// the file together, or, when the loader refuses it, neither changes.
#include "core/picture_opening.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/graphics/picture.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

class PictureOpeningTest : public testing::Test {
 protected:
  // Writes a pattern bitmap of the size given as `name` in the test's folder.
  std::string WritePattern(const std::string& name, int32_t width, int32_t height) {
    const std::string path = folder_.Path() + "/" + name;
    PatternBitmap(width, height)->SaveToFile(path);
    return path;
  }

  TempFolder folder_;
  MosaicState state_;
  TPicture picture_;
};

TEST_F(PictureOpeningTest, TheFileBecomesTheOpenedPicture) {
  const std::string first = WritePattern("first.bmp", 7, 5);
  const std::string second = WritePattern("Second.BMP", 4, 9);
  for (const std::string& path : {first, second}) {
    SCOPED_TRACE(path);
    OpenPictureFile(state_, picture_, path);
    EXPECT_EQ(state_.PictureLoaded, 1);
    EXPECT_EQ(state_.PictureFileName, path);
    ASSERT_NE(picture_.Graphic(), nullptr);
    EXPECT_EQ(CompareWithPattern(*picture_.Graphic(), 0, 0, picture_.Width(), picture_.Height()), "");
  }
  EXPECT_EQ(picture_.Width(), 4);
  EXPECT_EQ(picture_.Height(), 9);
  // Opening decides nothing about the grid or the result window.
  EXPECT_EQ(state_.MessageMode, 0);
  EXPECT_EQ(state_.MessageIcon, 0);
  EXPECT_EQ(state_.FragmentCount, 0);
}

// Each refused file, before any picture was opened and after one was.
TEST_F(PictureOpeningTest, ARefusedFileChangesNothing) {
  WriteTextFile(folder_.Path() + "/damaged.bmp", "BM not a bitmap");
  WriteTextFile(folder_.Path() + "/picture.png", "whatever");
  const std::string refused[] = {folder_.Path() + "/missing.bmp", folder_.Path() + "/damaged.bmp",
                                 folder_.Path() + "/picture.png"};
  const std::string opened = WritePattern("opened.bmp", 6, 3);
  for (const bool after_opening : {false, true}) {
    if (after_opening) OpenPictureFile(state_, picture_, opened);
    const MosaicState before = state_;
    for (const std::string& path : refused) {
      SCOPED_TRACE(path + (after_opening ? " after an opening" : " first"));
      EXPECT_THROW(OpenPictureFile(state_, picture_, path), Exception);
      EXPECT_EQ(state_.PictureLoaded, before.PictureLoaded);
      EXPECT_EQ(state_.PictureFileName, before.PictureFileName);
      if (after_opening) {
        ASSERT_NE(picture_.Graphic(), nullptr);
        EXPECT_EQ(CompareWithPattern(*picture_.Graphic(), 0, 0, 6, 3), "");
      } else {
        EXPECT_EQ(picture_.Graphic(), nullptr);
      }
    }
  }
}

// A picture made in memory is recorded under the name it is given, which may be none.
TEST(PictureOpened, RecordsTheNameAndTheLoadedMark) {
  for (const std::string name : {"/pictures/a.jpg", ""}) {
    MosaicState state;
    state.PictureFileName = "/earlier.bmp";
    PictureOpened(state, name);
    EXPECT_EQ(state.PictureLoaded, 1);
    EXPECT_EQ(state.PictureFileName, name);
  }
}

}  // namespace
