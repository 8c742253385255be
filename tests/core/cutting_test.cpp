// Cutting the opened picture into fragments and building the preview composite, run
// through the acceptance and the result window's show handler as the windows do.
#include "core/cutting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/acceptance.h"
#include "core/fragments.h"
#include "core/texts.h"
#include "support/memory_budget.h"
#include "support/mosaic_rig.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

// The preview pixel at (x, y) for the gap columns and rows given: in a gap row the
// row's dotted line (black at even x, white between), drawn last, so it decides where
// it crosses a gap column; in a gap column its dotted line (black at even y); anywhere
// else the source pixel, shifted by the gaps to its left and above.
TColor ExpectedPreviewPixel(int32_t x, int32_t y, const std::vector<int32_t>& gap_columns,
                            const std::vector<int32_t>& gap_rows) {
  const auto contains = [](const std::vector<int32_t>& gaps, int32_t v) {
    return std::find(gaps.begin(), gaps.end(), v) != gaps.end();
  };
  if (contains(gap_rows, y)) return x % 2 == 0 ? clBlack : clWhite;
  if (contains(gap_columns, x)) return y % 2 == 0 ? clBlack : clWhite;
  const auto before = [](const std::vector<int32_t>& gaps, int32_t v) {
    return static_cast<int32_t>(std::count_if(gaps.begin(), gaps.end(), [v](int32_t g) { return g < v; }));
  };
  return PatternColor(x - before(gap_columns, x), y - before(gap_rows, y));
}

// Empty when the preview matches ExpectedPreviewPixel everywhere.
std::string ComparePreview(const TGraphic& preview, int32_t width, int32_t height,
                           const std::vector<int32_t>& gap_columns, const std::vector<int32_t>& gap_rows) {
  if (preview.Width() != width || preview.Height() != height) {
    return "preview is " + std::to_string(preview.Width()) + " x " + std::to_string(preview.Height());
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (PixelAt(preview, x, y) != ExpectedPreviewPixel(x, y, gap_columns, gap_rows)) {
        return "preview differs at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return {};
}

bool IsBlank(const TBitmap& bitmap, int32_t width, int32_t height) {
  if (bitmap.Width() != width || bitmap.Height() != height) return false;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (PixelAt(bitmap, x, y) != clWhite) return false;
    }
  }
  return true;
}

class CuttingTest : public testing::Test {
 protected:
  CuttingTest() : rig_(exe_folder_.Path() + "/mosaic") {}

  // Whatever happened, the temporary preview file is gone.
  void TearDown() override {
    EXPECT_EQ(tmp_.Folder().Entries(), std::vector<std::string>{}) << "a temporary file was left behind";
  }

  // The fragments 0 .. count - 1 hold their tiles of a PatternBitmap.
  void ExpectCutTiles(int32_t count) {
    const FragmentList& list = rig_.result.Fragments();
    for (int32_t k = 0; k < count; ++k) {
      const int32_t col = k % rig_.state.GridColumns;
      const int32_t row = k / rig_.state.GridColumns;
      EXPECT_EQ(CompareWithPattern(*list.Fragments[k], col * list.TileWidth, row * list.TileHeight,
                                   list.TileWidth, list.TileHeight),
                "")
          << "fragment " << k;
    }
  }

  ScopedTmpDir tmp_;
  TempFolder exe_folder_;
  MosaicRig rig_;
};

TEST_F(CuttingTest, FiveByFiveOnFiveHundredByFourHundred) {
  rig_.Open(PatternBitmap(500, 400));
  rig_.Accept("5", "5");

  ASSERT_EQ(rig_.result.ShowErrors(), std::vector<std::string>{});
  const FragmentList& list = rig_.result.Fragments();
  ASSERT_EQ(list.Fragments.size(), 25u);
  EXPECT_EQ(list.TileWidth, 100);
  EXPECT_EQ(list.TileHeight, 80);
  EXPECT_EQ(list.CutCount, 25);
  EXPECT_FALSE(list.Cutting);
  ExpectCutTiles(25);
  EXPECT_EQ(CompareWithPattern(*list.Fragments[6], 100, 80, 100, 80), "");

  const TGraphic* preview = rig_.result.Preview().Graphic();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(ComparePreview(*preview, 504, 404, {100, 201, 302, 403}, {80, 161, 242, 323}), "");
  // Crossings: the horizontal line's dot wins over the vertical one's.
  EXPECT_EQ(PixelAt(*preview, 201, 80), clWhite);  // vertical alone would be black (y even)
  EXPECT_EQ(PixelAt(*preview, 100, 161), clBlack);  // vertical alone would be white (y odd)

  // The hand-over went through one fresh ".bmp" file in the temporary folder.
  ASSERT_EQ(rig_.result.PreviewPaths().size(), 1u);
  const std::string& path = rig_.result.PreviewPaths()[0];
  EXPECT_EQ(path.rfind(tmp_.Folder().Path() + "/", 0), 0u) << path;
  EXPECT_TRUE(path.ends_with(".bmp")) << path;

  // One pause of 10 ms after each fragment, waited for, never polled.
  EXPECT_EQ(rig_.app.WaitCalls(), 25);
  EXPECT_EQ(rig_.app.WaitedMilliseconds(), 250u);
  EXPECT_EQ(rig_.app.ProcessCalls(), 0);
  EXPECT_EQ(rig_.result.StatusText(), kPreparedStatus);
}

TEST_F(CuttingTest, FourByTwoInTwoByTwo) {
  rig_.Open(PatternBitmap(4, 2));
  rig_.Accept("2", "2");

  ASSERT_EQ(rig_.result.ShowErrors(), std::vector<std::string>{});
  EXPECT_EQ(rig_.result.Fragments().TileWidth, 2);
  EXPECT_EQ(rig_.result.Fragments().TileHeight, 1);
  const TGraphic* preview = rig_.result.Preview().Graphic();
  ASSERT_NE(preview, nullptr);
  const TColor B = clBlack;
  const TColor W = clWhite;
  const auto P = PatternColor;
  const TColor expected[3][5] = {
      {P(0, 0), P(1, 0), B, P(2, 0), P(3, 0)},
      {B, W, B, W, B},
      {P(0, 1), P(1, 1), B, P(2, 1), P(3, 1)},
  };
  ASSERT_EQ(preview->Width(), 5);
  ASSERT_EQ(preview->Height(), 3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(*preview, x, y), expected[y][x]) << x << ", " << y;
  }
}

TEST_F(CuttingTest, OneColumnHasNoVerticalSeparator) {
  rig_.Open(PatternBitmap(500, 400));
  rig_.Accept("01", "5");

  ASSERT_EQ(rig_.state.GridColumns, 1);
  ASSERT_EQ(rig_.result.Fragments().Fragments.size(), 5u);
  EXPECT_EQ(rig_.result.Fragments().TileWidth, 500);
  ExpectCutTiles(5);
  const TGraphic* preview = rig_.result.Preview().Graphic();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(ComparePreview(*preview, 500, 404, {}, {80, 161, 242, 323}), "");
}

TEST_F(CuttingTest, FragmentsHoldTheirOwnPixels) {
  auto source = PatternBitmap(6, 4);
  TBitmap* picture = source.get();
  rig_.Open(std::move(source));
  rig_.Accept("3", "2");
  ExpectCutTiles(6);

  // Neither drawing on the opened picture nor on one fragment shows in the others.
  picture->Canvas().FillRect(picture->Canvas().ClipRect());
  TBitmap& first = *rig_.result.Fragments().Fragments[0];
  first.Canvas().FillRect(first.Canvas().ClipRect());
  const FragmentList& list = rig_.result.Fragments();
  for (int32_t k = 1; k < 6; ++k) {
    EXPECT_EQ(CompareWithPattern(*list.Fragments[k], k % 3 * 2, k / 3 * 2, 2, 2), "") << "fragment " << k;
  }
}

TEST_F(CuttingTest, ReacceptanceWhileShownCutsTheNewGrid) {
  rig_.Open(PatternBitmap(500, 400));
  rig_.Accept("5", "5");
  rig_.Accept("2", "2");

  EXPECT_EQ(rig_.result.ShowHandlerRuns(), 2);
  const FragmentList& list = rig_.result.Fragments();
  ASSERT_EQ(list.Fragments.size(), 4u);
  EXPECT_EQ(list.TileWidth, 250);
  EXPECT_EQ(list.TileHeight, 200);
  ExpectCutTiles(4);
  const TGraphic* preview = rig_.result.Preview().Graphic();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(ComparePreview(*preview, 501, 401, {250}, {200}), "");

  // A message outcome rebuilds the window but leaves the list for its close.
  rig_.Accept("7", "5");
  EXPECT_EQ(rig_.result.ShowHandlerRuns(), 3);
  EXPECT_EQ(rig_.state.MessageMode, 1);
  EXPECT_EQ(list.Fragments.size(), 4u);
  rig_.result.Close();
  EXPECT_TRUE(list.Fragments.empty());
}

TEST_F(CuttingTest, AcceptanceDuringThePauseIsHeldOff) {
  rig_.Open(PatternBitmap(500, 400));
  rig_.app.SetEventHook([this] {
    if (rig_.app.WaitCalls() == 3) rig_.Accept("2", "2");
  });
  rig_.Accept("5", "5");

  EXPECT_EQ(rig_.result.ShowHandlerRuns(), 1);
  EXPECT_EQ(rig_.result.BroughtToFront(), 1);
  EXPECT_EQ(rig_.state.GridColumns, 5);
  EXPECT_EQ(rig_.state.FragmentCount, 25);
  EXPECT_EQ(rig_.result.Fragments().CutCount, 25);
  ExpectCutTiles(25);
  ASSERT_NE(rig_.result.Preview().Graphic(), nullptr);
  EXPECT_EQ(rig_.result.Preview().Width(), 504);
}

// Another picture opened in the main window during a pause: the composite is the
// picture that was cut, at its size, whatever the size of the one now open.
struct OpenedMeanwhile {
  const char* name;
  int32_t width;
  int32_t height;
};

void PrintTo(const OpenedMeanwhile& c, std::ostream* out) { *out << c.name; }

class CuttingWhileAnotherPictureOpens : public CuttingTest, public testing::WithParamInterface<OpenedMeanwhile> {};

TEST_P(CuttingWhileAnotherPictureOpens, ComposesThePictureThatWasCut) {
  const OpenedMeanwhile& c = GetParam();
  rig_.Open(PatternBitmap(500, 400));
  rig_.app.SetEventHook([this, &c] {
    if (rig_.app.WaitCalls() != 3) return;
    auto other = std::make_unique<TBitmap>();  // black: no pixel of the pattern
    other->SetSize(c.width, c.height);
    rig_.Open(std::move(other));
  });
  rig_.Accept("5", "5");

  ASSERT_EQ(rig_.result.ShowErrors(), std::vector<std::string>{});
  EXPECT_EQ(rig_.main.Picture().Width(), c.width);
  EXPECT_EQ(rig_.main.Picture().Height(), c.height);
  ExpectCutTiles(25);
  const TGraphic* preview = rig_.result.Preview().Graphic();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(ComparePreview(*preview, 504, 404, {100, 201, 302, 403}, {80, 161, 242, 323}), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, CuttingWhileAnotherPictureOpens,
                         testing::Values(OpenedMeanwhile{"Larger", 800, 600}, OpenedMeanwhile{"Smaller", 100, 80},
                                         OpenedMeanwhile{"SameSize", 500, 400}, OpenedMeanwhile{"OnePixel", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CuttingTest, ClosingDuringThePauseSkipsTheComposite) {
  rig_.Open(PatternBitmap(500, 400));
  rig_.app.SetEventHook([this] {
    if (rig_.app.WaitCalls() == 3) rig_.result.Close();
  });
  rig_.Accept("5", "5");

  EXPECT_EQ(rig_.result.ShowErrors(), std::vector<std::string>{});
  EXPECT_FALSE(rig_.result.Visible());
  EXPECT_TRUE(rig_.result.Fragments().Fragments.empty());
  EXPECT_EQ(rig_.result.Fragments().CutCount, 0);
  EXPECT_FALSE(rig_.result.Fragments().Cutting);
  EXPECT_EQ(rig_.app.WaitCalls(), 3);
  EXPECT_TRUE(rig_.result.PreviewPaths().empty());
  EXPECT_EQ(rig_.result.Preview().Graphic(), nullptr);
}

// Closed and then accepted again inside one pause: the cutting still runs, so the
// window stays closed rather than starting a second cutting inside the first.
TEST_F(CuttingTest, AcceptanceAfterCloseDuringThePauseDoesNotReopen) {
  rig_.Open(PatternBitmap(500, 400));
  rig_.app.SetEventHook([this] {
    if (rig_.app.WaitCalls() != 3) return;
    rig_.result.Close();
    rig_.Accept("2", "2");
  });
  rig_.Accept("5", "5");

  EXPECT_EQ(rig_.result.ShowHandlerRuns(), 1);
  EXPECT_FALSE(rig_.result.Visible());
  EXPECT_EQ(rig_.state.FragmentCount, 25);
  EXPECT_TRUE(rig_.result.Fragments().Fragments.empty());
  EXPECT_TRUE(rig_.result.PreviewPaths().empty());

  // Once the cutting has ended, the next acceptance opens the window as usual.
  rig_.app.SetEventHook(nullptr);
  rig_.Accept("2", "2");
  EXPECT_TRUE(rig_.result.Visible());
  EXPECT_EQ(rig_.result.Fragments().CutCount, 4);
}

TEST_F(CuttingTest, TerminationLeavesTheRestBlank) {
  rig_.Open(PatternBitmap(500, 400));
  rig_.app.SetEventHook([this] {
    if (rig_.app.WaitCalls() == 3) rig_.app.SetTerminated(true);
  });
  rig_.Accept("5", "5");

  const FragmentList& list = rig_.result.Fragments();
  ASSERT_EQ(list.Fragments.size(), 25u);
  EXPECT_EQ(list.CutCount, 4);  // the fourth is cut before the flag is tested
  EXPECT_EQ(rig_.app.WaitCalls(), 3);
  ExpectCutTiles(4);
  for (int32_t k = 4; k < 25; ++k) EXPECT_TRUE(IsBlank(*list.Fragments[k], 100, 80)) << "fragment " << k;
  // The composite is still built, with the blanks in place.
  const TGraphic* preview = rig_.result.Preview().Graphic();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(PixelAt(*preview, 303, 0), PatternColor(300, 0));
  EXPECT_EQ(PixelAt(*preview, 404, 0), clWhite);
  EXPECT_EQ(PixelAt(*preview, 0, 81), clWhite);
}

// The fragments and the composite of a cutting must fit in the memory the system
// reports available, together, before the first tile is cut: a cutting that cannot fit
// is reported and changes nothing but the blank list the window made for it. Given the
// memory, the same grid is cut.
TEST_F(CuttingTest, ACuttingTheAvailableMemoryCannotHoldIsRefused) {
  rig_.Open(PatternBitmap(1000, 800));
  rig_.Accept("5", "5");
  const TGraphic* earlier_preview = rig_.result.Preview().Graphic();
  ASSERT_NE(earlier_preview, nullptr);
  const int waits = rig_.app.WaitCalls();
  {
    // 16 fragments of 250 x 200 (2.4 MB) and a composite of 1003 x 803 (2.42 MB).
    const ScopedMemoryBudget budget(4'000'000);
    rig_.Accept("4", "4");
  }
  EXPECT_EQ(rig_.result.ShowErrors(),
            std::vector<std::string>{"Not enough memory to cut a picture of 1000 × 800 pixels into 16 fragments: it "
                                     "needs 5 MB, but only 4 MB are available"});
  EXPECT_TRUE(rig_.result.Visible());
  const FragmentList& list = rig_.result.Fragments();
  ASSERT_EQ(list.Fragments.size(), 16u);
  for (const auto& fragment : list.Fragments) EXPECT_TRUE(IsBlank(*fragment, 250, 200));
  EXPECT_EQ(list.CutCount, 0);
  EXPECT_EQ(list.TileWidth, 200);  // the last cutting's
  EXPECT_EQ(list.TileHeight, 160);
  EXPECT_EQ(rig_.app.WaitCalls(), waits);
  EXPECT_EQ(rig_.result.Preview().Graphic(), earlier_preview);
  EXPECT_EQ(rig_.result.PreviewPaths().size(), 1u);

  const ScopedMemoryBudget budget(5'000'000);
  rig_.Accept("4", "4");
  EXPECT_EQ(rig_.result.ShowErrors().size(), 1u);
  EXPECT_EQ(list.CutCount, 16);
  ExpectCutTiles(16);
  EXPECT_EQ(rig_.result.Preview().Width(), 1003);
}

// Each fragment costs its bitmap and records besides its pixels (264 bytes, measured):
// 40 000 fragments of 2 x 2 pixels hold 0.48 MB of pixels but 11 MB in all, which is
// counted before the first tile is cut.
TEST_F(CuttingTest, TheFragmentsOwnCostIsCounted) {
  rig_.Open(PatternBitmap(400, 400));
  {
    // 40 000 x (12 + 264) bytes and a composite of 599 x 599: 12.1 MB.
    const ScopedMemoryBudget budget(12'000'000);
    rig_.Accept("200", "200");
  }
  EXPECT_EQ(rig_.result.ShowErrors(),
            std::vector<std::string>{"Not enough memory to cut a picture of 400 × 400 pixels into 40000 fragments: "
                                     "it needs 13 MB, but only 12 MB are available"});
  EXPECT_EQ(rig_.result.Fragments().CutCount, 0);
}

TEST_F(CuttingTest, PictureThatCannotBecomeABitmap) {
  rig_.Open(std::make_unique<UnconvertibleGraphic>(500, 400));
  rig_.Accept("5", "5");

  EXPECT_EQ(rig_.result.ShowErrors(), std::vector<std::string>{"Cannot assign an icon to a bitmap"});
  EXPECT_TRUE(rig_.result.Visible());
  const FragmentList& list = rig_.result.Fragments();
  ASSERT_EQ(list.Fragments.size(), 25u);
  for (const auto& fragment : list.Fragments) EXPECT_TRUE(IsBlank(*fragment, 100, 80));
  EXPECT_EQ(list.CutCount, 0);
  EXPECT_FALSE(list.Cutting);
  EXPECT_EQ(rig_.app.WaitCalls(), 0);
  EXPECT_TRUE(rig_.result.PreviewPaths().empty());
}

// The clock wraps during the cutting: each pause still lasts its 10 ms, no longer.
TEST_F(CuttingTest, PauseSurvivesTheClockWrapping) {
  rig_.Open(PatternBitmap(20, 20));
  rig_.app.SetTick(0xFFFFFFF0u);
  rig_.app.SetTickStep(3);
  rig_.Accept("5", "5");

  EXPECT_EQ(rig_.result.Fragments().CutCount, 25);
  EXPECT_EQ(rig_.app.WaitCalls(), 25 * 4);  // 3 + 3 + 3 + 3 ms reach 10
  EXPECT_EQ(rig_.app.TickCount(), 0xFFFFFFF0u + 25u * 12u);
}

// The window cannot load the preview: the file is deleted all the same.
TEST_F(CuttingTest, PreviewLoadFailureStillDeletesTheFile) {
  rig_.Open(PatternBitmap(50, 40));
  rig_.result.FailPreviewLoads(true);
  rig_.Accept("5", "5");

  ASSERT_EQ(rig_.result.ShowErrors().size(), 1u);
  EXPECT_NE(rig_.result.ShowErrors()[0].find("refused by the test"), std::string::npos);
  EXPECT_EQ(rig_.result.PreviewPaths().size(), 1u);
  EXPECT_EQ(rig_.result.Fragments().CutCount, 25);
  EXPECT_FALSE(rig_.result.Fragments().Cutting);
}

// No folder for temporary files: the fragments are cut, the preview keeps its picture.
TEST_F(CuttingTest, NoTemporaryFolderKeepsThePreview) {
  rig_.Open(PatternBitmap(50, 40));
  rig_.Accept("5", "5");
  ASSERT_EQ(rig_.result.Preview().Width(), 54);

  const std::string missing = tmp_.Folder().Path() + "/missing";
  setenv("TMPDIR", missing.c_str(), 1);
  rig_.Accept("2", "2");
  setenv("TMPDIR", tmp_.Folder().Path().c_str(), 1);

  ASSERT_EQ(rig_.result.ShowErrors().size(), 1u);
  EXPECT_EQ(rig_.result.Fragments().CutCount, 4);
  ExpectCutTiles(4);
  EXPECT_EQ(rig_.result.Preview().Width(), 54);
  EXPECT_EQ(rig_.result.PreviewPaths().size(), 1u);
}

TEST(FragmentList, BlanksHaveTheNewTileSize) {
  MosaicState state;
  state.GridColumns = 5;
  state.GridRows = 4;
  state.FragmentCount = 20;
  TPicture picture;
  FragmentList list;

  CreateFragments(list, state, picture);  // empty picture: no tile size yet
  ASSERT_EQ(list.Fragments.size(), 20u);
  for (const auto& blank : list.Fragments) EXPECT_TRUE(IsBlank(*blank, 0, 0));

  picture.SetGraphic(PatternBitmap(25, 10));  // 5 x 2.5 rounds to 5 x 2
  list.CutCount = 20;
  CreateFragments(list, state, picture);
  ASSERT_EQ(list.Fragments.size(), 20u);
  EXPECT_EQ(list.CutCount, 0);
  for (const auto& blank : list.Fragments) EXPECT_TRUE(IsBlank(*blank, 5, 2));

  // Each blank is a picture of its own: drawing on one leaves the others white.
  TCanvas& first = list.Fragments[0]->Canvas();
  first.Brush.Color = clBlack;
  first.FillRect(first.ClipRect());
  EXPECT_EQ(PixelAt(*list.Fragments[0], 4, 1), clBlack);
  for (int32_t k = 1; k < 20; ++k) EXPECT_TRUE(IsBlank(*list.Fragments[k], 5, 2)) << "blank " << k;

  ReleaseFragments(list);
  EXPECT_TRUE(list.Fragments.empty());
  EXPECT_EQ(list.CutCount, 0);
  ReleaseFragments(list);  // nothing left to release twice
  EXPECT_TRUE(list.Fragments.empty());
}

}  // namespace
