// The acceptance of the grid ("принять"): the three messages, the accepted grid, the
// errors, and how the result window is shown.
#include "core/acceptance.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/mosaic_state.h"
#include "core/texts.h"
#include "platform/base/errors.h"
#include "support/fake_windows.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

// The last two outcomes leave OkButtonClick as exceptions, EConvertError and EZeroDivide; with the
// other four it returns and the result window is shown.
enum class Outcome { kNoPicture, kNoGrid, kNotDivisible, kAccepted, kConversionError, kZeroDivide };

struct AcceptanceCase {
  const char* name;
  // When false, the picture stays empty and the width and height of the case are not used.
  bool picture_loaded;
  int32_t width;
  int32_t height;
  // The raw text of the field, not a number, because blanks, signs, prefixes and leading zeros
  // decide several cases.
  const char* columns;
  const char* rows;
  Outcome outcome;
  int32_t grid_columns = 0;  // for kAccepted
  int32_t grid_rows = 0;
};

void PrintTo(const AcceptanceCase& c, std::ostream* out) { *out << c.name; }

// The grid accepted before each case: a failed acceptance must leave it in place.
constexpr int32_t kEarlierColumns = 2;
// No accepted case is 2 by 4, so an untouched grid cannot pass for a new one. " +4" by "2" also
// has 8 fragments, but its columns and rows differ.
constexpr int32_t kEarlierRows = 4;

class AcceptanceTable : public testing::TestWithParam<AcceptanceCase> {
 protected:
  AcceptanceTable() {
    state_.GridColumns = kEarlierColumns;
    state_.GridRows = kEarlierRows;
    state_.FragmentCount = kEarlierColumns * kEarlierRows;
    // Recording the mode inside the handler shows that it was already set when the window
    // appeared, which a look after the click could not tell.
    result_.SetShowHandler([this] { modes_seen_.push_back(state_.MessageMode); });
  }

  MosaicState state_;
  FakeMainWindow main_;
  FakeResultWindow result_;
  std::vector<int32_t> modes_seen_;  // MessageMode at every run of the show handler
};

TEST_P(AcceptanceTable, DecidesTheOutcome) {
  const AcceptanceCase& c = GetParam();
  if (c.picture_loaded) {
    // Only the size counts here; a picture that cannot be cut is as good as any.
    main_.MutablePicture().SetGraphic(std::make_unique<UnconvertibleGraphic>(c.width, c.height));
    // The flag is separate from the picture itself. While it is unset the grid texts are not even
    // read: "abc" and "00" then give the no-picture message and no error.
    state_.PictureLoaded = 1;
  }
  main_.SetGridTexts(c.columns, c.rows);

  // EXPECT_THROW swallows the exception, so the statement given to it catches the error first,
  // keeps its text here and throws it on for the type to be checked.
  std::string error;
  switch (c.outcome) {
    case Outcome::kConversionError:
      EXPECT_THROW(
          try { OkButtonClick(state_, main_, result_); } catch (const EConvertError& e) {
            error = e.what();
            throw;
          },
          EConvertError);
      break;
    case Outcome::kZeroDivide:
      EXPECT_THROW(
          try { OkButtonClick(state_, main_, result_); } catch (const EZeroDivide& e) {
            error = e.what();
            throw;
          },
          EZeroDivide);
      break;
    // These outcomes must not throw; googletest reports an exception that escapes here as a
    // failure of the test.
    default:
      OkButtonClick(state_, main_, result_);
  }

  // Only an accepted grid may change the three grid values; after every other outcome they must be
  // those of the earlier grid.
  const bool accepted = c.outcome == Outcome::kAccepted;
  EXPECT_EQ(state_.GridColumns, accepted ? c.grid_columns : kEarlierColumns);
  EXPECT_EQ(state_.GridRows, accepted ? c.grid_rows : kEarlierRows);
  EXPECT_EQ(state_.FragmentCount,
            accepted ? c.grid_columns * c.grid_rows : kEarlierColumns * kEarlierRows);

  // The starting values are those of kNotDivisible, so that case below sets nothing but its label.
  // The accepted grid and both errors also end with icon 2.
  int32_t icon = 2;
  int32_t mode = 1;
  std::string label = "Label1";  // the design text, kept when there is no message
  switch (c.outcome) {
    case Outcome::kNoPicture:
      icon = 0;
      label = kNoPictureMessage;
      break;
    case Outcome::kNoGrid:
      icon = 1;
      label = kNoGridMessage;
      break;
    case Outcome::kNotDivisible:
      label = kNotDivisibleMessage;
      break;
    case Outcome::kAccepted:
    case Outcome::kConversionError:
    case Outcome::kZeroDivide:
      mode = 0;
      break;
  }
  EXPECT_EQ(state_.MessageIcon, icon);
  EXPECT_EQ(state_.MessageMode, mode);
  EXPECT_EQ(result_.MessageText(), label);

  const bool failed = c.outcome == Outcome::kConversionError || c.outcome == Outcome::kZeroDivide;
  if (failed) {
    EXPECT_FALSE(result_.Visible());
    EXPECT_TRUE(modes_seen_.empty());
    // Only this text is compared for every such case; that of a conversion error depends on what
    // was typed and has a test of its own below.
    if (c.outcome == Outcome::kZeroDivide) {
      EXPECT_EQ(error, "Floating point division by zero");
    }
  } else {
    EXPECT_TRUE(result_.Visible());
    // A single entry means that the handler ran exactly once for the click.
    EXPECT_EQ(modes_seen_, std::vector<int32_t>{mode});
    EXPECT_TRUE(result_.LastShowingCentred());
    // The centring holds for the showing alone: once the click is over, the property reads
    // poDesigned.
    EXPECT_EQ(result_.Position(), TPosition::poDesigned);
  }
}

// The order of the decisions shows in the pairs. "1" is compared as text, so it is no grid even
// beside "abc", while "01" is accepted as one column. Columns are parsed and divided before rows
// are parsed, so "7" with "abc" is not divisible and no error. "$FFFFFFFF" reads as -1, which
// divides 500 but is refused as negative; "-5" by "-5" is refused although the product is 25.
// 46341 * 46341 is 2147488281, more than an int32_t holds (2147483647), and is refused although
// both sides divide evenly.
const AcceptanceCase kCases[] = {
    {"NoPictureEmptyFields", false, 0, 0, "", "", Outcome::kNoPicture},
    {"NoPictureFieldsNotRead", false, 0, 0, "abc", "00", Outcome::kNoPicture},
    {"EmptyColumns", true, 500, 400, "", "5", Outcome::kNoGrid},
    {"EmptyRows", true, 500, 400, "5", "", Outcome::kNoGrid},
    {"OneColumn", true, 500, 400, "1", "5", Outcome::kNoGrid},
    {"OneRow", true, 500, 400, "5", "1", Outcome::kNoGrid},
    {"OneByOneWithLetters", true, 500, 400, "1", "abc", Outcome::kNoGrid},
    {"FiveByFive", true, 500, 400, "5", "5", Outcome::kAccepted, 5, 5},
    {"LeadingZeroIsOneColumn", true, 500, 400, "01", "5", Outcome::kAccepted, 1, 5},
    {"LeadingBlankAndPlus", true, 500, 400, " +4", "2", Outcome::kAccepted, 4, 2},
    {"HexadecimalPasted", true, 500, 400, "$5", "0x5", Outcome::kAccepted, 5, 5},
    {"SevenOnFiveHundred", true, 500, 400, "7", "5", Outcome::kNotDivisible},
    {"RowsNotParsedAfterColumnsFail", true, 500, 400, "7", "abc", Outcome::kNotDivisible},
    {"RowsDoNotDivide", true, 500, 400, "5", "7", Outcome::kNotDivisible},
    {"WidthNotDivisible", true, 501, 400, "5", "5", Outcome::kNotDivisible},
    {"NegativeColumns", true, 500, 400, "-5", "5", Outcome::kNotDivisible},
    {"NegativeBoth", true, 500, 400, "-5", "-5", Outcome::kNotDivisible},
    {"HexMinusOne", true, 500, 400, "$FFFFFFFF", "5", Outcome::kNotDivisible},
    {"CountBeyond32Bits", true, 46341, 46341, "46341", "46341", Outcome::kNotDivisible},
    {"LettersInColumns", true, 500, 400, "abc", "5", Outcome::kConversionError},
    {"LettersInRows", true, 500, 400, "5", "abc", Outcome::kConversionError},
    {"TrailingBlank", true, 500, 400, "5 ", "5", Outcome::kConversionError},
    {"BeyondInt32", true, 500, 400, "4294967296", "5", Outcome::kConversionError},
    {"DoubleZeroColumns", true, 500, 400, "00", "5", Outcome::kZeroDivide},
    {"DoubleZeroRows", true, 500, 400, "5", "00", Outcome::kZeroDivide},
};

// The case names become the ends of the test names, so two rows may not share one.
INSTANTIATE_TEST_SUITE_P(Acceptance, AcceptanceTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<AcceptanceCase>& info) { return info.param.name; });

TEST(AcceptanceErrors, ConversionErrorNamesTheText) {
  MosaicState state;
  FakeMainWindow main;
  FakeResultWindow result;
  main.MutablePicture().SetGraphic(std::make_unique<UnconvertibleGraphic>(500, 400));
  state.PictureLoaded = 1;
  main.SetGridTexts("abc", "5");
  try {
    OkButtonClick(state, main, result);
    // Reached only if the click returns normally; without it a missing exception would let the
    // test pass unnoticed.
    FAIL() << "no conversion error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
  }
}

// An acceptance while the result window is on the screen re-creates it: the show
// handler runs again inside the acceptance, with the new outcome.
TEST(AcceptanceShowing, ReacceptanceWhileShownRebuildsTheWindow) {
  MosaicState state;
  FakeMainWindow main;
  FakeResultWindow result;
  std::vector<int32_t> modes_seen;
  result.SetShowHandler([&] { modes_seen.push_back(state.MessageMode); });
  main.MutablePicture().SetGraphic(std::make_unique<UnconvertibleGraphic>(500, 400));
  state.PictureLoaded = 1;

  main.SetGridTexts("5", "5");
  OkButtonClick(state, main, result);
  main.SetGridTexts("7", "5");
  OkButtonClick(state, main, result);
  main.SetGridTexts("2", "2");
  OkButtonClick(state, main, result);

  // One run for each click: 5 by 5 is accepted, 7 does not divide 500, and 2 by 2 is accepted
  // again.
  EXPECT_EQ(modes_seen, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(result.BroughtToFront(), 2);  // Show after each re-creation
  EXPECT_TRUE(result.Visible());
  EXPECT_TRUE(result.LastShowingCentred());
  EXPECT_EQ(state.GridColumns, 2);
  EXPECT_EQ(state.FragmentCount, 4);
  // The message of the second acceptance stays in the label, hidden in mosaic mode.
  EXPECT_EQ(result.MessageText(), kNotDivisibleMessage);
}

// A failed acceptance does not show the window and leaves a shown one as it is.
TEST(AcceptanceShowing, ErrorLeavesTheShownWindowAlone) {
  MosaicState state;
  FakeMainWindow main;
  FakeResultWindow result;
  int runs = 0;
  result.SetShowHandler([&] { ++runs; });
  main.MutablePicture().SetGraphic(std::make_unique<UnconvertibleGraphic>(500, 400));
  state.PictureLoaded = 1;
  // An empty field brings up the no-grid message, so the window is on the screen with icon 1
  // before the failing click.
  main.SetGridTexts("", "5");
  OkButtonClick(state, main, result);
  ASSERT_EQ(state.MessageIcon, 1);

  // "00" is neither empty nor "1", so it passes the test for a missing grid and fails only at the
  // division.
  main.SetGridTexts("00", "5");
  EXPECT_THROW(OkButtonClick(state, main, result), EZeroDivide);
  // The one run belongs to the first click; the failed one neither shows the window nor re-creates
  // it.
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(result.Visible());
  EXPECT_EQ(state.MessageIcon, 2);  // the face the message window draws next
  // The icon has already changed when the division fails, but the label still holds the earlier
  // message.
  EXPECT_EQ(result.MessageText(), kNoGridMessage);
}

// During a cutting the acceptance changes nothing and only brings the window forward.
TEST(AcceptanceShowing, WhileCuttingOnlyBringsToFront) {
  MosaicState state;
  FakeMainWindow main;
  FakeResultWindow result;
  main.MutablePicture().SetGraphic(std::make_unique<UnconvertibleGraphic>(500, 400));
  state.PictureLoaded = 1;
  state.GridColumns = 5;
  state.GridRows = 5;
  state.FragmentCount = 25;
  state.MessageIcon = 2;
  int runs = 0;
  // Runs inside the outer click. Were the inner clicks not held off, they would be accepted or
  // refused in the usual way and show the window again from within its own handler.
  result.SetShowHandler([&] {
    ++runs;
    result.Fragments().Cutting = true;  // as inside PrepareMosaic's pause
    // Outside a cutting, empty fields would set icon 1 and the no-grid message; the checks on both
    // at the end would notice it.
    main.SetGridTexts("", "");
    OkButtonClick(state, main, result);
    // Outside a cutting this grid would be accepted, so the 5 by 5 expected below shows that it
    // was ignored.
    main.SetGridTexts("2", "2");
    OkButtonClick(state, main, result);
    result.Fragments().Cutting = false;
  });
  main.SetGridTexts("5", "5");
  OkButtonClick(state, main, result);

  EXPECT_EQ(runs, 1);
  // One for each inner click; the outer click opens the window and does not count.
  EXPECT_EQ(result.BroughtToFront(), 2);
  EXPECT_EQ(result.Recreations(), 0);
  EXPECT_EQ(state.GridColumns, 5);
  EXPECT_EQ(state.FragmentCount, 25);
  EXPECT_EQ(state.MessageMode, 0);
  EXPECT_EQ(state.MessageIcon, 2);
  EXPECT_EQ(result.MessageText(), "Label1");
}

}  // namespace
