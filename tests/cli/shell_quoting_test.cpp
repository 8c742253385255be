// The quoting of names in mosaic-cut's messages: against ls --quoting-style=shell-escape
// run on real files of those names, and read back by bash as the very name.
#include "cli/shell_quoting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "support/program_run.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

struct NameCase {
  std::string label;
  std::string name;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

// A folder to run the programs in, inside a fresh one that takes their output.
class RunFolder {
 public:
  RunFolder() { std::filesystem::create_directory(Path()); }
  std::string Path() const { return root_.Path() + "/run"; }

 private:
  TempFolder root_;
};

class QuotedAsLsQuotes : public testing::TestWithParam<NameCase> {
 protected:
  RunFolder folder_;
};

// What bash makes of `quoted` as one word.
std::string ReadBack(const RunFolder& folder, const std::string& quoted) {
  return RunProgram("bash", folder.Path(), {"-c", "printf %s " + quoted}).out;
}

TEST_P(QuotedAsLsQuotes, AndBashReadsTheNameBack) {
  const std::string& name = GetParam().name;
  WriteTextFile(folder_.Path() + "/" + name, "");
  const ProgramOutcome ls =
      RunProgram("env", folder_.Path(), {"LC_ALL=C.UTF-8", "ls", "-d", "--quoting-style=shell-escape", "--", name});
  ASSERT_EQ(ls.status, 0) << ls.err;
  EXPECT_EQ(ShellQuoted(name) + "\n", ls.out);
  const ProgramOutcome always = RunProgram(
      "env", folder_.Path(), {"LC_ALL=C.UTF-8", "ls", "-d", "--quoting-style=shell-escape-always", "--", name});
  EXPECT_EQ(ShellQuoted(name, true) + "\n", always.out);
  EXPECT_EQ(ReadBack(folder_, ShellQuoted(name)), name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, QuotedAsLsQuotes,
    testing::Values(NameCase{"Plain", "photo_01.jpg"}, NameCase{"Space", "a b.jpg"},
                    NameCase{"LineFeed", "a\nb.jpg"}, NameCase{"LeadingTab", "\tx.jpg"},
                    NameCase{"NotUtf8", "caf\351.jpg"}, NameCase{"Quote", "it's.jpg"},
                    NameCase{"QuoteAndSpace", "it's a photo.jpg"}, NameCase{"QuoteAndDollar", "it's $5.jpg"},
                    NameCase{"QuoteAfterLineFeed", "a\nb'c.jpg"}, NameCase{"LeadingDash", "-n.jpg"},
                    NameCase{"Cyrillic", "фото.jpg"}, NameCase{"CyrillicAndQuote", "фото'.jpg"},
                    NameCase{"Backslash", "a\\b.jpg"}, NameCase{"Shell", "!$(x)*;<>[]^`|&=.jpg"},
                    NameCase{"LeadingHash", "#1.jpg"}, NameCase{"InnerHash", "a#1~.jpg"},
                    NameCase{"LeadingTilde", "~x.jpg"}, NameCase{"BraceAlone", "{"}, NameCase{"Braces", "{a}.jpg"},
                    NameCase{"Question", "a?.jpg"}, NameCase{"Delete", "a\177.jpg"},
                    NameCase{"C1Control", "a\302\200.jpg"}, NameCase{"LineSeparator", "a\342\200\250.jpg"},
                    NameCase{"NoBreakSpace", "a\302\240.jpg"}, NameCase{"Overlong", "a\300\257.jpg"},
                    NameCase{"Surrogate", "a\355\240\200.jpg"}, NameCase{"BeyondUnicode", "a\364\220\200\200.jpg"},
                    NameCase{"CutShort", "a.jpg\342\200"}, NameCase{"Colon", "a:b@c,d+e%f.jpg"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.label; });

// Where ls 9.1 carries its state from a first look at the name into the quoting (a
// single quote, and an escape at the end) the rule is kept: bash still reads the name.
TEST(ShellQuoted, AQuoteWithAnEscapeAtTheEndKeepsTheRule) {
  RunFolder folder;
  for (const auto& [name, quoted] : {std::pair<std::string, std::string>{"a'b\n", R"('a'\''b'$'\n')"},
                                     {"\351'\351", R"(''$'\351'\'''$'\351')"}}) {
    EXPECT_EQ(ShellQuoted(name), quoted);
    EXPECT_EQ(ReadBack(folder, quoted), name);
  }
}

TEST(ShellQuoted, AnEmptyNameIsTwoQuotes) {
  EXPECT_EQ(ShellQuoted(""), "''");
  EXPECT_EQ(ShellQuoted("", true), "''");
}

}  // namespace
