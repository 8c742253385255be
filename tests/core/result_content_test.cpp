// The result window's content as its show handler builds it: the layout and status text
// of each mode, the fragment list made anew for a mosaic and left alone for a message,
// and an error of the cutting after the mosaic layout is already in place.
#include "core/result_content.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/graphics/picture.h"
#include "support/fake_application.h"
#include "support/fake_windows.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

// The state a completed acceptance leaves: a message, or a grid of columns x rows.
MosaicState Outcome(int32_t message_mode, int32_t columns, int32_t rows) {
  MosaicState state;
  state.PictureLoaded = 1;
  state.MessageMode = message_mode;
  state.MessageIcon = 2;
  state.GridColumns = columns;
  state.GridRows = rows;
  state.FragmentCount = columns * rows;
  return state;
}

class ResultContentTest : public testing::Test {
 protected:
  ResultContentTest() : app_(exe_folder_.Path() + "/mosaic") {
    result_.Show();  // a cutting goes on only while its window counts as shown
    result_.SetStatusText("left from before");
    picture_.SetGraphic(PatternBitmap(60, 40));
  }

  // Three fragments of an earlier showing, each its own 2 x 2 picture.
  void FillWithEarlierFragments() {
    FragmentList& list = result_.Fragments();
    for (int k = 0; k < 3; ++k) list.Fragments.push_back(PatternBitmap(2, 2));
    list.CutCount = 3;
  }

  void Build(const MosaicState& state) {
    BuildResultContent(state, picture_, result_.Fragments(), result_, app_);
  }

  TempFolder exe_folder_;
  ScopedTmpDir tmp_;
  FakeResultWindow result_;
  FakeApplication app_;
  TPicture picture_;
};

TEST_F(ResultContentTest, MessageModeLaysOutTheMessageAndClearsTheStatus) {
  FillWithEarlierFragments();
  const TBitmap* first = result_.Fragments().Fragments.front().get();
  Build(Outcome(1, 5, 5));

  EXPECT_EQ(result_.Layout(), TResultLayout::Message);
  EXPECT_EQ(result_.StatusText(), "");
  // The list of the earlier showing stays until the window closes; nothing is cut.
  ASSERT_EQ(result_.Fragments().Fragments.size(), 3u);
  EXPECT_EQ(result_.Fragments().Fragments.front().get(), first);
  EXPECT_EQ(result_.Fragments().CutCount, 3);
  EXPECT_EQ(app_.WaitCalls(), 0);
  EXPECT_TRUE(result_.PreviewPaths().empty());
  EXPECT_TRUE(result_.ProgressSteps().empty());
}

// Mosaic mode, after a showing whose list is still there or after an empty one.
TEST_F(ResultContentTest, MosaicModeCutsANewListAndShowsThePreview) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "after an earlier list" : "after an empty list");
    if (earlier) FillWithEarlierFragments();
    Build(Outcome(0, 3, 2));

    EXPECT_EQ(result_.Layout(), TResultLayout::Mosaic);
    EXPECT_EQ(result_.StatusText(), kPreparedStatus);
    const FragmentList& list = result_.Fragments();
    ASSERT_EQ(list.Fragments.size(), 6u);
    EXPECT_EQ(list.CutCount, 6);
    EXPECT_EQ(list.TileWidth, 20);
    EXPECT_EQ(list.TileHeight, 20);
    for (int32_t k = 0; k < 6; ++k) {
      EXPECT_EQ(CompareWithPattern(*list.Fragments[static_cast<size_t>(k)], k % 3 * 20, k / 3 * 20, 20, 20), "")
          << "fragment " << k + 1;
    }
    ASSERT_NE(result_.Preview().Graphic(), nullptr);
    EXPECT_EQ(result_.Preview().Width(), 62);
    EXPECT_EQ(result_.Preview().Height(), 41);
    EXPECT_EQ(tmp_.Folder().Entries(), std::vector<std::string>{});
  }
  EXPECT_EQ(app_.WaitCalls(), 12);  // a pause after each fragment of both cuttings
}

// The layout and the status text are in place before the cutting fails; the blanks of
// the new list stay for the window to show.
TEST_F(ResultContentTest, ConversionErrorComesAfterTheMosaicLayout) {
  picture_.SetGraphic(std::make_unique<UnconvertibleGraphic>(60, 40));
  EXPECT_THROW(Build(Outcome(0, 3, 2)), EConvertError);

  EXPECT_EQ(result_.Layout(), TResultLayout::Mosaic);
  EXPECT_EQ(result_.StatusText(), kPreparedStatus);
  EXPECT_EQ(result_.Fragments().Fragments.size(), 6u);
  EXPECT_EQ(result_.Fragments().CutCount, 0);
  EXPECT_FALSE(result_.Fragments().Cutting);
  EXPECT_TRUE(result_.PreviewPaths().empty());
}

}  // namespace
