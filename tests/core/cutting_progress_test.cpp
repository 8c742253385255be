// The progress a cutting shows in the result window: "0 of all" when the cutting
// starts, the count of cut fragments at every pause, and nothing once the cutting has
// ended, however it ends. Run through the acceptance and the result window's show
// handler with the fake windows, whose event pump lets the test look during a pause.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/texts.h"
#include "support/mosaic_rig.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

using Step = FakeResultWindow::ProgressStep;

// 0 / total, 1 / total, ... last / total.
std::vector<Step> StepsUpTo(int32_t last, int32_t total) {
  std::vector<Step> steps;
  for (int32_t done = 0; done <= last; ++done) steps.push_back({done, total});
  return steps;
}

class CuttingProgressTest : public testing::Test {
 protected:
  CuttingProgressTest() : rig_(exe_folder_.Path() + "/mosaic") {}

  // Records, at every pause, what the window shows and how far the cutting is.
  void WatchPauses() {
    rig_.app.SetEventHook([this] {
      pauses_.push_back({rig_.result.ProgressOnShow(), rig_.result.Fragments().CutCount,
                         rig_.result.ProgressSteps().empty() ? Step{-1, -1} : rig_.result.ProgressSteps().back()});
    });
  }

  struct Pause {
    bool on_show;
    int32_t cut;
    Step last_step;
  };

  TempFolder exe_folder_;
  ScopedTmpDir tmp_;
  MosaicRig rig_;
  std::vector<Pause> pauses_;
};

TEST_F(CuttingProgressTest, CountsEveryFragmentAndGoesAtTheEnd) {
  WatchPauses();
  rig_.Open(PatternBitmap(40, 40));
  rig_.Accept("4", "4");
  ASSERT_EQ(rig_.result.ShowErrors(), std::vector<std::string>{});

  EXPECT_EQ(rig_.result.ProgressSteps(), StepsUpTo(16, 16));
  EXPECT_FALSE(rig_.result.ProgressOnShow());
  EXPECT_EQ(rig_.result.ProgressHides(), 1);
  // During each pause the bar is up and reads the fragments cut so far.
  ASSERT_EQ(pauses_.size(), 16u);
  for (std::size_t k = 0; k < pauses_.size(); ++k) {
    EXPECT_TRUE(pauses_[k].on_show) << "pause " << k;
    EXPECT_EQ(pauses_[k].cut, static_cast<int32_t>(k + 1)) << "pause " << k;
    EXPECT_EQ(pauses_[k].last_step, (Step{pauses_[k].cut, 16})) << "pause " << k;
  }
  // The status text is the design's own.
  EXPECT_EQ(rig_.result.StatusText(), kPreparedStatus);
}

TEST_F(CuttingProgressTest, GoesWhenTheWindowIsClosedDuringAPause) {
  rig_.app.SetEventHook([this] {
    if (rig_.result.Fragments().CutCount == 5) rig_.result.Close();
  });
  rig_.Open(PatternBitmap(40, 40));
  rig_.Accept("4", "4");

  EXPECT_EQ(rig_.result.ProgressSteps(), StepsUpTo(5, 16));
  EXPECT_FALSE(rig_.result.ProgressOnShow());
  EXPECT_EQ(rig_.result.ProgressHides(), 1);
}

TEST_F(CuttingProgressTest, GoesWhenTheApplicationEnds) {
  rig_.app.SetEventHook([this] {
    if (rig_.result.Fragments().CutCount == 3) rig_.app.SetTerminated(true);
  });
  rig_.Open(PatternBitmap(40, 40));
  rig_.Accept("4", "4");

  // The fourth fragment is cut, then the loop leaves before its pause.
  EXPECT_EQ(rig_.result.Fragments().CutCount, 4);
  EXPECT_EQ(rig_.result.ProgressSteps(), StepsUpTo(3, 16));
  EXPECT_FALSE(rig_.result.ProgressOnShow());
}

TEST_F(CuttingProgressTest, GoesWhenThePreviewCannotBeLoaded) {
  rig_.result.FailPreviewLoads(true);
  rig_.Open(PatternBitmap(40, 40));
  rig_.Accept("2", "2");

  ASSERT_EQ(rig_.result.ShowErrors().size(), 1u);
  EXPECT_EQ(rig_.result.ProgressSteps(), StepsUpTo(4, 4));
  EXPECT_FALSE(rig_.result.ProgressOnShow());
  EXPECT_EQ(rig_.result.ProgressHides(), 1);
}

TEST_F(CuttingProgressTest, PictureThatCannotBeCutShowsNone) {
  rig_.Open(std::make_unique<UnconvertibleGraphic>(40, 40));
  rig_.Accept("2", "2");

  ASSERT_EQ(rig_.result.ShowErrors().size(), 1u);
  EXPECT_EQ(rig_.result.ProgressSteps(), std::vector<Step>{});
  EXPECT_FALSE(rig_.result.ProgressOnShow());
}

TEST_F(CuttingProgressTest, MessageShowsNone) {
  rig_.Accept("2", "2");  // no picture: the first message
  ASSERT_EQ(rig_.state.MessageMode, 1);
  EXPECT_EQ(rig_.result.ProgressSteps(), std::vector<Step>{});
  EXPECT_EQ(rig_.result.ProgressHides(), 0);
}

TEST_F(CuttingProgressTest, EveryCuttingStartsAgainFromZero) {
  rig_.Open(PatternBitmap(40, 40));
  rig_.Accept("2", "2");
  rig_.Accept("2", "1");  // the second message: nothing is cut
  rig_.Accept("4", "2");

  std::vector<Step> expected = StepsUpTo(4, 4);
  const std::vector<Step> second = StepsUpTo(8, 8);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(rig_.result.ProgressSteps(), expected);
  EXPECT_EQ(rig_.result.ProgressHides(), 2);
  EXPECT_FALSE(rig_.result.ProgressOnShow());
}

}  // namespace
