// File and folder names of any kind, end to end through the platform and the mosaic
// operations: Cyrillic letters, spaces, quotes, "#", "%", a leading "-", characters a
// shell or a format string would act on, markup, and bytes that are not UTF-8. Each
// name is used for the picture file, the executable's folder (where "Moz/" goes) and
// the folder for temporary files, and every file must be found under exactly its name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/fragment_export.h"
#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "platform/system/files.h"
#include "support/mosaic_rig.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

struct AwkwardName {
  const char* label;
  std::string name;
};

const AwkwardName kNames[] = {
    {"cyrillic", "Мозаика"},
    {"spaces", " my  pictures "},
    {"quotes", "it's \"quoted\""},
    {"hash_and_percent", "#1 100% %20"},
    {"format_directives", "%s%n%d%x"},
    {"leading_dash", "-rf --help"},
    {"shell_characters", "$(touch x) `id`; a|b & c > d *"},
    {"markup", "<b>x<i> &amp;"},
    {"not_utf8", "\xff\xfe \xd0 \xc3\x28"},
    {"everything", "-Мозаика \"№1\" #2 %s 'x' \xff"},
};

void PrintTo(const AwkwardName& name, std::ostream* out) { *out << name.label; }

class FileNamesTest : public testing::TestWithParam<AwkwardName> {
 protected:
  FileNamesTest() : folder_(root_.Path() + "/" + GetParam().name + "/") { CreateDir(folder_); }

  const std::string& Name() const { return GetParam().name; }

  TempFolder root_;
  const std::string folder_;  // a folder of the awkward name, with its trailing "/"
};

TEST_P(FileNamesTest, PictureFileIsWrittenAndReadUnderItsName) {
  const std::string path = folder_ + Name() + ".bmp";
  PatternBitmap(7, 3)->SaveToFile(path);
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{Name() + ".bmp"});

  TPicture picture;
  picture.LoadFromFile(path);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(CompareWithPattern(*picture.Graphic(), 0, 0, 7, 3), "");
  EXPECT_EQ(ExtractFilePath(path), folder_);
}

TEST_P(FileNamesTest, ErrorsNameTheFileAsItIs) {
  // The name goes into the message as it is: nothing in it is read as a directive.
  const std::string missing = folder_ + Name() + ".bmp";
  try {
    TPicture().LoadFromFile(missing);
    FAIL() << "a missing file loaded";
  } catch (const EInOutError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot read file " + missing + ": No such file or directory");
  }

  const std::string unknown = folder_ + Name() + ".png";
  WriteTextFile(unknown, "not a picture");
  try {
    TPicture().LoadFromFile(unknown);
    FAIL() << "a png file loaded";
  } catch (const EInvalidGraphic& error) {
    EXPECT_EQ(std::string(error.what()), "Unknown picture file extension (.png)");
  }
}

TEST_P(FileNamesTest, FragmentsGoIntoMozBesideTheExecutable) {
  MosaicRig rig(folder_ + "mosaic");
  rig.Open(PatternBitmap(4, 2));
  rig.Accept("2", "2");
  ASSERT_EQ(rig.result.ShowErrors(), std::vector<std::string>{});

  SaveFragments(rig.state, rig.result.Fragments(), rig.result, rig.app);

  const std::string moz = folder_ + "Moz/";
  EXPECT_EQ(OutputFolder(rig.app), moz);
  EXPECT_EQ(rig.result.StatusText(), std::string(kSavedStatus) + moz);
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{"Moz"});
  ASSERT_EQ(FolderEntries(moz), (std::vector<std::string>{"1.bmp", "2.bmp", "3.bmp", "4.bmp"}));
  for (int32_t k = 0; k < 4; ++k) {
    TPicture fragment;
    fragment.LoadFromFile(moz + std::to_string(k + 1) + ".bmp");
    ASSERT_NE(fragment.Graphic(), nullptr);
    EXPECT_EQ(CompareWithPattern(*fragment.Graphic(), (k % 2) * 2, k / 2, 2, 1), "") << "fragment " << k + 1;
  }
}

TEST_P(FileNamesTest, PreviewPassesThroughTheTemporaryFolder) {
  const TmpDirAt tmp(root_.Path() + "/" + Name());
  MosaicRig rig(root_.Path() + "/mosaic");
  rig.Open(PatternBitmap(4, 2));
  rig.Accept("2", "2");
  ASSERT_EQ(rig.result.ShowErrors(), std::vector<std::string>{});

  ASSERT_EQ(rig.result.PreviewPaths().size(), 1u);
  const std::string& preview_path = rig.result.PreviewPaths().front();
  EXPECT_EQ(ExtractFilePath(preview_path), folder_);
  EXPECT_TRUE(preview_path.ends_with(".bmp")) << preview_path;
  ASSERT_NE(rig.result.Preview().Graphic(), nullptr);
  EXPECT_EQ(rig.result.Preview().Width(), 5);
  EXPECT_EQ(rig.result.Preview().Height(), 3);
  EXPECT_EQ(FolderEntries(folder_), std::vector<std::string>{}) << "the temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Names, FileNamesTest, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<AwkwardName>& info) { return info.param.label; });

}  // namespace
