// mosaic-cut, the executable itself: its options, exit statuses and messages as a
// table; the files it writes, byte for byte those of the windows' export; a batch that
// goes on after a bad picture; and a damaged picture that leaves no file under a name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/one_line.h"
#include "core/fragment_export.h"
#include "core/texts.h"
#include "support/bmp_bytes.h"
#include "support/jpeg_writer.h"
#include "support/mosaic_rig.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

using Outcome = ProgramOutcome;

// The locale a command line runs in: every setting that could choose a language is
// taken away, then the case's own set.
enum class Locale { C, CWithLanguageRu, LanguageRu, LangRuRu, LcMessagesRu };

// A ru_RU.UTF-8 locale of the test's own (localedef from the system's locale sources,
// package locales), so that LANG=ru_RU.UTF-8 is tested on a machine that has not
// generated it; made once per test process.
const std::string& RussianLocaleFolder() {
  // Declared before `made`, whose initializer uses its path. Both are static: localedef runs on
  // the first call, and the folder lasts until the process ends, for later tests to use.
  static const TempFolder folder;
  static const bool made =
      std::system(("localedef -i ru_RU -f UTF-8 '" + folder.Path() + "/ru_RU.UTF-8' > /dev/null 2>&1").c_str()) == 0;
  // Stands outside the static initializer, so a failed localedef is reported in each test that
  // asks for the folder and not just in the first one.
  EXPECT_TRUE(made) << "localedef -i ru_RU -f UTF-8 failed";
  return folder.Path();
}

// Builds arguments in the form env(1) takes: "-u NAME" removes a variable and "NAME=value" sets
// one, with the removals first because env reads its options before the assignments. LC_ALL
// outranks LC_MESSAGES, which outranks LANG, so a value left over from the tester's own shell
// could override the one set by the case.
std::vector<std::string> EnvironmentOf(Locale locale) {
  std::vector<std::string> environment = {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LC_CTYPE"};
  switch (locale) {
    case Locale::C:
      environment.push_back("LANG=C");
      break;
    case Locale::CWithLanguageRu:
      environment.insert(environment.end(), {"LANG=C", "LANGUAGE=ru"});
      break;
    case Locale::LanguageRu:  // glibc's built-in C.UTF-8 and the language alone
      environment.insert(environment.end(), {"LANG=C.UTF-8", "LANGUAGE=ru"});
      break;
    // LOCPATH is where glibc looks for compiled locales, so the one made by the test is found
    // without being installed.
    case Locale::LangRuRu:
      environment.insert(environment.end(), {"LOCPATH=" + RussianLocaleFolder(), "LANG=ru_RU.UTF-8"});
      break;
    // LANG alone would give English here. LC_MESSAGES outranks it for the language of messages,
    // and that is what this case tests.
    case Locale::LcMessagesRu:
      environment.insert(environment.end(),
                         {"LOCPATH=" + RussianLocaleFolder(), "LANG=C.UTF-8", "LC_MESSAGES=ru_RU.UTF-8"});
      break;
  }
  return environment;
}

// The default is the C locale, so that the English messages expected below do not depend on the
// machine's language.
Outcome RunCut(const std::string& folder, const std::vector<std::string>& arguments, Locale locale = Locale::C) {
  return RunProgram(MOSAIC_CUT, folder, arguments, EnvironmentOf(locale));
}

void WriteBytes(const std::string& path, const Bytes& bytes) { WriteTextFile(path, std::string(bytes.begin(), bytes.end())); }

Bytes PatternBmpFile(int32_t width, int32_t height) { return EncodeBmp24(*PatternBitmap(width, height)->Image()); }

// Sets the size and the restart rows and leaves the rest of the recipe at its defaults. The tests
// pass 0 for a picture without restart markers and 1 for one with them.
Bytes PatternJpegFile(int width, int height, int restart_rows) {
  JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.restart_rows = restart_rows;
  return EncodeJpeg(recipe);
}

// Each test runs the program inside work_, a subfolder of root_. The reference exports are made
// beside work_ and not in it, so a listing of work_ shows the test's own pictures and what
// mosaic-cut left there, and nothing else.
class MosaicCut : public testing::Test {
 protected:
  // 500 × 400 divides into the grids used below: 5 × 5 gives fragments of 100 × 80, 4 × 4 gives
  // 125 × 100 and 2 × 2 gives 250 × 200.
  MosaicCut() : work_(root_.Path() + "/work") {
    std::filesystem::create_directory(work_);
    WriteBytes(work_ + "/picture.bmp", PatternBmpFile(500, 400));
  }

  // Beside picture.bmp: a typical photo's size, and a prime height.
  void WriteOddSizes() {
    // 477 is 3 × 3 × 53, so among small counts of rows just 3 and 9 divide it; the table's
    // suggestions for this picture rest on that.
    WriteBytes(work_ + "/photo.bmp", PatternBmpFile(720, 477));
    WriteBytes(work_ + "/prime.bmp", PatternBmpFile(60, 61));
  }

  // The files "Разделить" writes for `picture` and the grid, in a folder of their own.
  std::string WindowsExport(const std::string& picture, const std::string& columns, const std::string& rows) {
    // The counter gives each call a new folder (bin1, bin2 and so on), so two exports in one test
    // cannot mix their files.
    const std::string bin = root_.Path() + "/bin" + std::to_string(++exports_);
    std::filesystem::create_directory(bin);
    MosaicRig rig(bin + "/mosaic");
    // The order matters: the picture is opened, the grid is accepted for it, and the fragments
    // that this leaves in the result window are then saved.
    rig.OpenFile(picture);
    rig.Accept(columns, rows);
    // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and so does
    // not compile in a function that returns a string.
    EXPECT_EQ(rig.result.ShowErrors(), std::vector<std::string>{});
    // Callers put a file name straight after the returned path, as in expected + "3.bmp", so it
    // has to end with a separator.
    return SaveFragments(rig.state, rig.result.Fragments(), rig.result, rig.app);
  }

  // `folder` holds exactly 1.bmp ... count.bmp, each the file of `expected`.
  void ExpectSameFiles(const std::string& folder, const std::string& expected, int32_t count) {
    // Without this count a surplus fragment would go unseen, since the comparison that follows
    // looks up names from 1 to `count` and does not list the folder.
    ASSERT_EQ(FolderEntries(folder).size(), static_cast<std::size_t>(count)) << folder;
    ExpectSameFilesAmongOthers(folder, expected, count);
  }

  // For folders that rightly hold other files too: compares the numbered files and ignores the
  // rest. It stops at the first difference, which keeps a wrong cut from printing a failure for
  // each fragment.
  void ExpectSameFilesAmongOthers(const std::string& folder, const std::string& expected, int32_t count) {
    for (int32_t n = 1; n <= count; ++n) {
      const std::string name = std::to_string(n) + ".bmp";
      ASSERT_EQ(FileBytes(folder + "/" + name), FileBytes(expected + name)) << folder << "/" << name;
    }
  }

  ScopedTmpDir tmp_;
  // Declared before work_, which is built from its path.
  TempFolder root_;
  std::string work_;
  int exports_ = 0;
};

// --- the table of command lines -------------------------------------------------------

struct LineCase {
  // Also becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  std::string name;
  std::vector<std::string> arguments;
  int status;
  std::string out;  // exactly, or its beginning when it ends in "..."
  // Compared exactly; the "..." ending has no special meaning here.
  std::string err;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

// Closes the usage errors (status 2). The failures of a single picture (status 1) come without it,
// so a case's status and the presence of this line go together.
const std::string kHint = "Try 'mosaic-cut --help' for more information.\n";
const std::string kRussianHint = "По команде «mosaic-cut --help» можно получить дополнительную информацию.\n";
// Bare, without the program's name, a line feed or a hint, because the cases put those around it
// themselves.
const std::string kNoGrid = "no grid: COLUMNS and ROWS must both be 2 or more";
// Takes the value as the program prints it, quotes included, because the quoting depends on the
// value: 0 appears as '0', but a 5 with a line feed after it as '5'$'\n'.
std::string BadColumns(const std::string& quoted) {
  return "mosaic-cut: invalid number of columns " + quoted + " (a whole number of 2 or more, in decimal digits)\n" +
         kHint;
}
std::string BadRows(const std::string& quoted) {
  return "mosaic-cut: invalid number of rows " + quoted + " (a whole number of 2 or more, in decimal digits)\n" +
         kHint;
}
// The name is given as printed: bare when it needs no quotes, as gone.jpg, otherwise quoted, as 'a
// b.jpg'. No hint follows, since a missing picture is not a usage error.
std::string Missing(const std::string& quoted) {
  return "mosaic-cut: " + quoted + ": Cannot read file: No such file or directory\n";
}

// The statuses and texts are checked with EXPECT, so one failing case shows its status, output and
// messages together.
void ExpectOutcome(const Outcome& outcome, int status, const std::string& out, const std::string& err) {
  EXPECT_EQ(outcome.status, status);
  // For "Usage: mosaic-cut..." the first 17 characters are compared, 20 less the dots. An output
  // shorter than that is taken as it is and simply differs, since substr from position 0 does not
  // throw. An empty `out` has no dots and so demands an empty output.
  if (out.ends_with("...")) {
    EXPECT_EQ(outcome.out.substr(0, out.size() - 3), out.substr(0, out.size() - 3));
  } else {
    EXPECT_EQ(outcome.out, out);
  }
  EXPECT_EQ(outcome.err, err);
}

// MosaicCut already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class CommandLines : public MosaicCut, public testing::WithParamInterface<LineCase> {};

TEST_P(CommandLines, GiveTheStatusAndTheMessages) {
  // Written for each case, even those that do not name these pictures, so that one list of three
  // files is right for every refusal.
  WriteOddSizes();
  const Outcome outcome = RunCut(work_, GetParam().arguments);
  ExpectOutcome(outcome, GetParam().status, GetParam().out, GetParam().err);
  // Nothing but the pictures is left behind by a refusal: no folder, no hidden file.
  if (GetParam().status != 0) {
    EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"photo.bmp", "picture.bmp", "prime.bmp"}));
  }
}

// The suggested counts are the nearest divisors on each side. For 7 columns of 500 pixels they are
// 5 and 10, and 5 rows already divide 400, hence 5 × 5 and 10 × 5. For 7 × 7 on 720 × 477 they are
// 6 and 8 by 3 and 9, which makes four grids. For 1000 columns there is no larger divisor, and 250
// is offered rather than 500, whose fragments would be one pixel wide. For tiles 7 wide, 10 and 5
// divide 500. A count wrong in itself gives 2 even when the picture is missing; one that fails on
// a picture's size gives 1.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    testing::Values(
        LineCase{"Help", {"--help"}, 0, "Usage: mosaic-cut [OPTION]... COLUMNS ROWS PICTURE...\n...", ""},
        LineCase{"ShortHelp", {"-h", "5"}, 0, "Usage: mosaic-cut...", ""},
        LineCase{"HelpByAPrefix", {"--he"}, 0, "Usage: mosaic-cut...", ""},
        LineCase{"Version", {"--version"}, 0, "mosaic-cut (mosaic) 1.0\n", ""},
        LineCase{"Nothing", {}, 2, "", "mosaic-cut: missing COLUMNS and ROWS (or --tile WxH)\n" + kHint},
        LineCase{"NoPicture", {"5", "5"}, 2, "", "mosaic-cut: missing PICTURE\n" + kHint},
        // getopt_long's own texts.
        LineCase{"UnknownOption", {"--colour", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: unrecognized option '--colour'\n" + kHint},
        LineCase{"UnknownShortOption", {"-x", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: invalid option -- 'x'\n" + kHint},
        LineCase{"MissingValue", {"5", "5", "picture.bmp", "-o"}, 2, "",
                 "mosaic-cut: option requires an argument -- 'o'\n" + kHint},
        LineCase{"MissingLongValue", {"5", "5", "picture.bmp", "--out"}, 2, "",
                 "mosaic-cut: option '--output' requires an argument\n" + kHint},
        LineCase{"SwitchWithValue", {"--quiet=yes", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: option '--quiet' doesn't allow an argument\n" + kHint},
        LineCase{"AmbiguousPrefix", {"--o", "out", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: option '--o' is ambiguous; possibilities: '--output' '--overwrite' '--overlap'\n" + kHint},
        LineCase{"OptionsEndAtTwoDashes", {"5", "5", "--", "--quiet.jpg"}, 1, "", Missing("--quiet.jpg")},
        // The values of options.
        LineCase{"NoJobs", {"-j", "0", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: invalid number of pictures at a time '0' (a whole number from 1)\n" + kHint},
        LineCase{"BadTile", {"--tile", "100x", "picture.bmp"}, 2, "",
                 "mosaic-cut: invalid tile size '100x' (WIDTHxHEIGHT in pixels, such as 200x100)\n" + kHint},
        LineCase{"HexTile", {"--tile=0x10x8", "picture.bmp"}, 2, "",
                 "mosaic-cut: invalid tile size '0x10x8' (WIDTHxHEIGHT in pixels, such as 200x100)\n" + kHint},
        LineCase{"BadPattern", {"--name=tile", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: Invalid name pattern 'tile': it needs %n, or both %r and %c, so that every "
                 "fragment has a name of its own\n" + kHint},
        LineCase{"UnknownFormat", {"-f", "gif", "5", "5", "picture.bmp"}, 2, "",
                 "mosaic-cut: invalid fragment format 'gif' (one of jpeg, bmp, png, tiff, webp)\n" + kHint},
        // The counts: decimal digits of 2 or more, refused from the command line alone.
        LineCase{"ZeroColumns", {"0", "2", "picture.bmp"}, 2, "", BadColumns("'0'")},
        LineCase{"ZerosColumns", {"00", "5", "picture.bmp"}, 2, "", BadColumns("'00'")},
        LineCase{"HexColumns", {"0x10", "2", "picture.bmp"}, 2, "", BadColumns("'0x10'")},
        LineCase{"DollarHexColumns", {"$10", "2", "picture.bmp"}, 2, "", BadColumns("'$10'")},
        LineCase{"SignedColumns", {"+3", "2", "picture.bmp"}, 2, "", BadColumns("'+3'")},
        LineCase{"NegativeColumns", {"--", "-5", "5", "picture.bmp"}, 2, "", BadColumns("'-5'")},
        LineCase{"BlankBeforeColumns", {" 3", "2", "picture.bmp"}, 2, "", BadColumns("' 3'")},
        LineCase{"TooManyColumns", {"99999999999", "2", "picture.bmp"}, 2, "", BadColumns("'99999999999'")},
        LineCase{"NotANumber", {"5", "5x", "picture.bmp"}, 2, "", BadRows("'5x'")},
        LineCase{"ALineFeedInTheRows", {"5", "5\n", "picture.bmp"}, 2, "", BadRows("'5'$'\\n'")},
        LineCase{"OneColumnIsNoGrid", {"1", "2", "picture.bmp"}, 2, "", "mosaic-cut: " + kNoGrid + "\n" + kHint},
        LineCase{"OneRowIsNoGrid", {"2", "1", "picture.bmp"}, 2, "", "mosaic-cut: " + kNoGrid + "\n" + kHint},
        LineCase{"EmptyRowsIsNoGrid", {"5", "", "picture.bmp"}, 2, "", "mosaic-cut: " + kNoGrid + "\n" + kHint},
        LineCase{"NoGridBeforeAMissingPicture", {"1", "2", "gone.jpg"}, 2, "",
                 "mosaic-cut: " + kNoGrid + "\n" + kHint},
        // A grid that does not fit this picture: its failure, with what would fit.
        LineCase{"NotDivisible", {"7", "5", "picture.bmp"}, 1, "",
                 "mosaic-cut: picture.bmp: 500 × 400 pixels do not divide into 7 × 5 equal fragments; grids that "
                 "do: 5 × 5, 10 × 5\n"},
        LineCase{"APhotoNotDivisible", {"5", "5", "photo.bmp"}, 1, "",
                 "mosaic-cut: photo.bmp: 720 × 477 pixels do not divide into 5 × 5 equal fragments; grids that "
                 "do: 5 × 3, 5 × 9\n"},
        LineCase{"BothSidesNotDivisible", {"7", "7", "photo.bmp"}, 1, "",
                 "mosaic-cut: photo.bmp: 720 × 477 pixels do not divide into 7 × 7 equal fragments; grids that "
                 "do: 6 × 3, 6 × 9, 8 × 3, 8 × 9\n"},
        LineCase{"MoreColumnsThanPixels", {"1000", "2", "picture.bmp"}, 1, "",
                 "mosaic-cut: picture.bmp: 500 × 400 pixels do not divide into 1000 × 2 equal fragments; grids "
                 "that do: 250 × 2\n"},
        LineCase{"APrimeHeight", {"4", "4", "prime.bmp"}, 1, "",
                 "mosaic-cut: prime.bmp: 60 × 61 pixels do not divide into 4 × 4 equal fragments; the height of "
                 "61 pixels divides only into one row or rows of one pixel\n"},
        LineCase{"TileNotDividing", {"--tile", "7x8", "picture.bmp"}, 1, "",
                 "mosaic-cut: picture.bmp: 500 × 400 pixels do not divide into tiles of 7x8 pixels; tiles that "
                 "do: 10x8, 5x8\n"},
        LineCase{"TileOfTheWholeWidth", {"--tile", "500x80", "picture.bmp"}, 1, "",
                 "mosaic-cut: picture.bmp: no grid: tiles of 500x80 pixels make a single column or row of "
                 "500 × 400 pixels\n"},
        LineCase{"TileWithLeftoverNumbers", {"--tile", "160x120", "2", "2", "photo.bmp"}, 2, "",
                 "mosaic-cut: '2' is a number, not a picture: --tile replaces COLUMNS ROWS\n" + kHint},
        // Names: once, quoted as ls quotes them, on one line.
        LineCase{"MissingFile", {"5", "5", "gone.jpg"}, 1, "", Missing("gone.jpg")},
        LineCase{"LineFeedInTheName", {"5", "5", "a\nb.jpg"}, 1, "", Missing("'a'$'\\n''b.jpg'")},
        LineCase{"NotUtf8InTheName", {"5", "5", "caf\351.jpg"}, 1, "", Missing("'caf'$'\\351''.jpg'")},
        LineCase{"SpaceInTheName", {"5", "5", "a b.jpg"}, 1, "", Missing("'a b.jpg'")},
        LineCase{"QuoteInTheName", {"5", "5", "it's.jpg"}, 1, "", Missing("\"it's.jpg\"")},
        LineCase{"LeadingDashAfterTwoDashes", {"5", "5", "--", "-n.jpg"}, 1, "", Missing("-n.jpg")},
        LineCase{"CyrillicName", {"5", "5", "фото.jpg"}, 1, "", Missing("фото.jpg")},
        LineCase{"MissingFolder", {"5", "5", "no/such/folder/x.bmp"}, 1, "", Missing("no/such/folder/x.bmp")},
        LineCase{"MissingFileOfAnotherKind", {"5", "5", "picture.png"}, 1, "", Missing("picture.png")},
        LineCase{"SharedFolder", {"5", "5", "picture.bmp", "../picture.jpg"}, 2, "",
                 "mosaic-cut: 'picture.bmp' and '../picture.jpg' would share the folder 'Moz/picture/'\n" + kHint}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// --- the same lines in other locales ---------------------------------------------------

struct LocaleCase {
  // Part of the test's name, under the same rule as in LineCase.
  std::string name;
  Locale locale;
  std::vector<std::string> arguments;
  int status;
  // Follows the same "..." rule as in LineCase, since both tables are checked by ExpectOutcome.
  std::string out;
  std::string err;
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }

// Runs on the fixture's picture.bmp alone; a case that names another picture would have to write
// it first.
class Locales : public MosaicCut, public testing::WithParamInterface<LocaleCase> {};

TEST_P(Locales, GiveTheirLanguage) {
  // The locale reaches the program through its environment and does not change that of the test
  // process.
  const Outcome outcome = RunCut(work_, GetParam().arguments, GetParam().locale);
  ExpectOutcome(outcome, GetParam().status, GetParam().out, GetParam().err);
}

// Under a Russian locale the grid's refusals read as the windows' messages do, on one
// line.
const std::string kRussianNoGrid = OneLine(kNoGridMessage);
// Built from the program's own text and not typed again, so a new wording there is followed here.
// The sizes and suggested grids that come after it are spelled out in the cases.
const std::string kRussianNotDivisible = OneLine(kNotDivisibleMessage);

// The languages are reached by three routes: LANGUAGE, LANG and LC_MESSAGES. The case with tiles
// of 500x80 has the no-grid text but status 1 and no hint: that 500 pixels are the whole width,
// and so a single column, is known from the picture and not from the command line.
INSTANTIATE_TEST_SUITE_P(
    Table, Locales,
    testing::Values(
        LocaleCase{"NoGridUnderLanguage", Locale::LanguageRu, {"1", "2", "picture.bmp"}, 2, "",
                   "mosaic-cut: " + kRussianNoGrid + "\n" + kRussianHint},
        LocaleCase{"NoGridUnderLang", Locale::LangRuRu, {"2", "1", "picture.bmp"}, 2, "",
                   "mosaic-cut: " + kRussianNoGrid + "\n" + kRussianHint},
        LocaleCase{"NotDivisibleUnderLang", Locale::LangRuRu, {"7", "5", "picture.bmp"}, 1, "",
                   "mosaic-cut: picture.bmp: " + kRussianNotDivisible +
                       " 500 × 400 пикселей не делятся на 7 × 5 равных фрагментов; делят сетки: 5 × 5, 10 × 5\n"},
        LocaleCase{"TileOfTheWholeWidthUnderMessages", Locale::LcMessagesRu, {"--tile", "500x80", "picture.bmp"}, 1,
                   "",
                   "mosaic-cut: picture.bmp: " + kRussianNoGrid +
                       " Плитки 500x80 пикселей дают один столбец или одну строку из 500 × 400 пикселей\n"},
        LocaleCase{"BadCountUnderLanguage", Locale::LanguageRu, {"0x10", "2", "picture.bmp"}, 2, "",
                   "mosaic-cut: неверное число столбцов '0x10' (целое число от 2, десятичными цифрами)\n" +
                       kRussianHint},
        LocaleCase{"HelpUnderLanguage", Locale::LanguageRu, {"--help"}, 0,
                   "Использование: mosaic-cut [ПАРАМЕТР]... СТОЛБЦЫ СТРОКИ КАРТИНКА...\n...", ""},
        // In the C locale the language alone is not followed (glibc), so LANG=C is English.
        LocaleCase{"LanguageIgnoredUnderC", Locale::CWithLanguageRu, {"1", "2", "picture.bmp"}, 2, "",
                   "mosaic-cut: " + kNoGrid + "\n" + kHint}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

// --- the files ------------------------------------------------------------------------

TEST_F(MosaicCut, WritesTheWindowsFilesIntoMozInTheCurrentFolder) {
  // No -o is given, so this also fixes the default folder, Moz under the current one, with a
  // single picture's fragments directly inside it.
  const Outcome outcome = RunCut(work_, {"5", "5", "picture.bmp"});
  EXPECT_EQ(outcome.status, 0);
  // A successful cut prints nothing on either stream.
  EXPECT_EQ(outcome.out + outcome.err, "");
  ExpectSameFiles(work_ + "/Moz", WindowsExport(work_ + "/picture.bmp", "5", "5"), 25);
  // Besides the new folder nothing may appear next to the picture, such as a temporary file left
  // behind.
  EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"Moz", "picture.bmp"}));
}

// Long options by any unambiguous beginning, with the value after "=" or as the next
// word; kinds of fragments in any case, "jpg" for JPEG.
TEST_F(MosaicCut, OptionsByTheirPrefixesAndKindsInAnyCase) {
  // One reference serves both runs below, because tiles of 250x200 on 500 × 400 pixels are the
  // grid 2 × 2.
  const std::string expected = WindowsExport(work_ + "/picture.bmp", "2", "2");
  // "--out" is already unambiguous, while "--o" would also fit --overwrite and --overlap and is
  // refused in the table above.
  ASSERT_EQ(RunCut(work_, {"--out=by-prefix", "--ti", "250x200", "--qu", "picture.bmp"}).status, 0);
  ExpectSameFiles(work_ + "/by-prefix", expected, 4);
  // Options stand between and after the other words here: COLUMNS and ROWS are the two 2s, with
  // --output and its value between them.
  ASSERT_EQ(RunCut(work_, {"2", "--output", "options-last", "2", "picture.bmp", "--overwrite"}).status, 0);
  ExpectSameFiles(work_ + "/options-last", expected, 4);

  // For these kinds the names alone are checked: the extension follows the kind, not the spelling
  // given, so "PNG" makes .png and "Jpg" makes .jpg.
  const Outcome png = RunCut(work_, {"-f", "PNG", "-o", "png", "2", "2", "picture.bmp"});
  ASSERT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(FolderEntries(work_ + "/png"), (std::vector<std::string>{"1.png", "2.png", "3.png", "4.png"}));
  WriteBytes(work_ + "/photo.jpg", PatternJpegFile(320, 256, 0));
  const Outcome jpeg = RunCut(work_, {"--format=Jpg", "-o", "jpeg", "2", "2", "photo.jpg"});
  ASSERT_EQ(jpeg.status, 0) << jpeg.err;
  EXPECT_EQ(FolderEntries(work_ + "/jpeg"), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg"}));
}

// The other extensions of JPEG files are cut as .jpg ones are (the windows keep to
// .jpg and .jpeg).
TEST_F(MosaicCut, JpeAndJfifPicturesAreCut) {
  const Bytes jpeg = PatternJpegFile(320, 240, 0);
  WriteBytes(work_ + "/photo.jpg", jpeg);
  // The reference comes from the .jpg name, since the windows would not open the other two. The
  // same bytes lie under each name, so the fragments must be equal: 4 × 3 of 80 × 80 pixels.
  const std::string expected = WindowsExport(work_ + "/photo.jpg", "4", "3");
  // The loop variable is a std::string, not a const char*, so that "out-" + name below joins text.
  // The second name is in capitals, so the case of the extension is tested along with it.
  for (const std::string name : {"photo.jpe", "photo.JFIF"}) {
    WriteBytes(work_ + "/" + name, jpeg);
    const Outcome outcome = RunCut(work_, {"-o", "out-" + name, "4", "3", name});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    ExpectSameFiles(work_ + "/out-" + name, expected, 12);
  }
}

// The rule of the exit statuses: a grid that does not fit one picture fails that
// picture (1) and the others are cut; a count refused by the command line alone is a
// usage error (2) and nothing is read or written.
TEST_F(MosaicCut, AGridThatDoesNotFitOnePictureFailsOnlyThatPicture) {
  WriteOddSizes();
  // 4 × 4 fits 500 × 400 (125 × 100) but not 60 × 61: 60 divides by 4 and 61 does not.
  const Outcome outcome = RunCut(work_, {"-o", "out", "4", "4", "picture.bmp", "prime.bmp"});
  EXPECT_EQ(outcome.status, 1);
  // find() returning 0 means that the text begins with this; the suggestions after it are left to
  // the table.
  EXPECT_EQ(outcome.err.find("mosaic-cut: prime.bmp: 60 × 61 pixels do not divide into 4 × 4"), 0u) << outcome.err;
  // With more than one picture on the line each gets a folder of its own, named after the picture
  // without its extension.
  ExpectSameFiles(work_ + "/out/picture", WindowsExport(work_ + "/picture.bmp", "4", "4"), 16);
  // The failed picture must not leave even an empty folder.
  EXPECT_EQ(FolderEntries(work_ + "/out"), std::vector<std::string>{"picture"});

  // One column is refused whatever the pictures are, so picture.bmp is not cut either and the
  // output folder is never made.
  EXPECT_EQ(RunCut(work_, {"-o", "none", "1", "4", "picture.bmp", "prime.bmp"}).status, 2);
  EXPECT_FALSE(std::filesystem::exists(work_ + "/none"));
}

TEST_F(MosaicCut, JpegWithAndWithoutMarkersAsTheWindowsCutThem) {
  // The two pictures have the same size and differ in their restart markers: 0 for none, 1 for
  // markers. Each is held against its own export, not against the other.
  WriteBytes(work_ + "/plain.jpg", PatternJpegFile(320, 480, 0));
  WriteBytes(work_ + "/marked.jpg", PatternJpegFile(320, 480, 1));
  for (const std::string name : {"plain", "marked"}) {
    const Outcome outcome = RunCut(work_, {"-o", name, "4", "6", name + ".jpg"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    ExpectSameFiles(work_ + "/" + name, WindowsExport(work_ + "/" + name + ".jpg", "4", "6"), 24);
  }
}

// Files of an earlier cut refuse a cut (mosaic_cut_destination_test has the cases);
// with --overwrite the new set replaces them, and files under other names stay.
TEST_F(MosaicCut, OverwriteReplacesEarlierFilesAndKeepsTheOthers) {
  std::filesystem::create_directory(work_ + "/out");
  WriteTextFile(work_ + "/out/1.bmp", "old");
  // The new cut has 4 fragments and would not write this name itself, so its absence afterwards
  // shows that --overwrite clears the earlier set and does not merely write over files of the same
  // name.
  WriteTextFile(work_ + "/out/99.bmp", "an earlier, larger cut's");
  WriteTextFile(work_ + "/out/notes.txt", "other");
  // Without --overwrite the earlier files are enough for status 1. The folder must come through
  // this run usable, as the next one works on it.
  EXPECT_EQ(RunCut(work_, {"-o", "out", "--tile=250x200", "picture.bmp"}).status, 1);
  ASSERT_EQ(RunCut(work_, {"--overwrite", "-o", "out", "--tile=250x200", "picture.bmp"}).status, 0);
  EXPECT_EQ(FolderEntries(work_ + "/out"),
            (std::vector<std::string>{"1.bmp", "2.bmp", "3.bmp", "4.bmp", "notes.txt"}));
  // The variant without the count, since notes.txt is a fifth file in the folder.
  ExpectSameFilesAmongOthers(work_ + "/out", WindowsExport(work_ + "/picture.bmp", "2", "2"), 4);
  EXPECT_EQ(TextOf(work_ + "/out/notes.txt"), "other");
}

TEST_F(MosaicCut, AnIconIsRefusedAsTheWindowsRefuseIt) {
  WriteTextFile(work_ + "/face.ico", "any bytes: an icon is never decoded to be cut");
  // The extension is enough for this refusal: the message speaks of an icon, though the bytes are
  // not those of one.
  const Outcome outcome = RunCut(work_, {"5", "5", "face.ico"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "mosaic-cut: face.ico: Cannot assign an icon to a bitmap\n");
}

TEST_F(MosaicCut, NamesFromThePattern) {
  // %2r and %2c are the row and the column padded with zeros to two digits, counted from 1. The
  // folder out/deeper is made together with its parent, which does not exist yet.
  ASSERT_EQ(RunCut(work_, {"--name", "tile_%2r_%2c", "-o", "out/deeper", "2", "2", "picture.bmp"}).status, 0);
  EXPECT_EQ(FolderEntries(work_ + "/out/deeper"),
            (std::vector<std::string>{"tile_01_01.bmp", "tile_01_02.bmp", "tile_02_01.bmp", "tile_02_02.bmp"}));
  const std::string expected = WindowsExport(work_ + "/picture.bmp", "2", "2");
  // Numbers run along the rows, so row 2, column 1 of a grid with 2 columns is fragment (2 - 1) ×
  // 2 + 1 = 3. A swap of row and column in the pattern would pick fragment 2 and fail here.
  EXPECT_EQ(FileBytes(work_ + "/out/deeper/tile_02_01.bmp"), FileBytes(expected + "3.bmp"));
}

TEST_F(MosaicCut, ABatchGoesOnAfterABadPicture) {
  // 200 × 160 divides into 5 × 5 fragments of 40 × 32, so this picture can fail for no reason of
  // its own.
  WriteBytes(work_ + "/second.jpg", PatternJpegFile(200, 160, 1));
  // Begins with the BMP signature but has no header after it. It stands between the two good
  // pictures on the line, so the cut must get past it.
  WriteTextFile(work_ + "/broken.bmp", "BM not really");
  const Outcome outcome = RunCut(work_, {"-j", "2", "-o", "out", "5", "5", "picture.bmp", "broken.bmp", "second.jpg"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.find("mosaic-cut: broken.bmp: "), 0u) << outcome.err;
  // A single line feed means a single message: one line for the bad picture and nothing about the
  // good ones, although two are cut at a time.
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  // No folder for broken.bmp, not even an empty one.
  EXPECT_EQ(FolderEntries(work_ + "/out"), (std::vector<std::string>{"picture", "second"}));
  ExpectSameFiles(work_ + "/out/picture", WindowsExport(work_ + "/picture.bmp", "5", "5"), 25);
  ExpectSameFiles(work_ + "/out/second", WindowsExport(work_ + "/second.jpg", "5", "5"), 25);
}

// A picture found damaged half way through (after rows of tiles were written) leaves no
// file under a fragment's name and no hidden folder, in a fresh folder and in one that
// holds files.
TEST_F(MosaicCut, ADamagedPictureLeavesNoFile) {
  // Run without and with restart markers, so that the clean-up is checked for both kinds of JPEG.
  for (const int restart_rows : {0, 1}) {
    Bytes jpeg = PatternJpegFile(160, 800, restart_rows);
    // Keeps the first three quarters of the bytes, so the header and the upper rows are whole and
    // the damage shows up late. The grid 2 × 8 on 160 × 800 has rows of fragments 100 pixels high,
    // so some are complete before the data ends.
    jpeg.resize(jpeg.size() * 3 / 4);
    WriteBytes(work_ + "/damaged.jpg", jpeg);
    const Outcome fresh = RunCut(work_, {"-o", "fresh", "2", "8", "damaged.jpg"});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.err.find("mosaic-cut: damaged.jpg: Cannot decode JPEG: "), 0u) << fresh.err;
    // The folder "fresh" itself must be gone as well, not just the files in it.
    EXPECT_EQ(FolderEntries(work_), (std::vector<std::string>{"damaged.jpg", "picture.bmp"}));

    // The second half: the folder was there before the cut, so it must stay, with its own file and
    // nothing new.
    std::filesystem::create_directory(work_ + "/held");
    WriteTextFile(work_ + "/held/keep.txt", "mine");
    EXPECT_EQ(RunCut(work_, {"-o", "held", "2", "8", "damaged.jpg"}).status, 1);
    EXPECT_EQ(FolderEntries(work_ + "/held"), std::vector<std::string>{"keep.txt"});
    // The next round needs this: it lists work_ and expects the two pictures alone, then makes
    // "held" again.
    std::filesystem::remove_all(work_ + "/held");
  }
}

}  // namespace
