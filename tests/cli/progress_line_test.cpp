// mosaic-cut's progress line on a real pseudo-terminal (script(1) from util-linux gives
// the program one, of the width stty sets): fitted to the width, with the totals and
// the percentage, cleared at the end; no escapes and no line on TERM=dumb; nothing at
// all when standard error is not the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/bmp_bytes.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

// `text` as one word of the shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The pieces of a terminal's output between carriage returns and line feeds, each
// without the escape that clears the line: what the terminal shows at each drawing.
std::vector<std::string> Drawings(const std::string& bytes) {
  std::vector<std::string> drawings;
  std::string piece;
  for (std::size_t at = 0; at <= bytes.size(); ++at) {
    if (at == bytes.size() || bytes[at] == '\r' || bytes[at] == '\n') {
      piece = std::regex_replace(piece, std::regex("\033\\[K"), "");
      if (!piece.empty()) drawings.push_back(piece);
      piece.clear();
    } else {
      piece += bytes[at];
    }
  }
  return drawings;
}

class ProgressOnATerminal : public testing::Test {
 protected:
  ProgressOnATerminal() : work_(root_.Path() + "/work") {
    std::filesystem::create_directory(work_);
    const std::vector<uint8_t> picture = EncodeBmp24(*PatternBitmap(240, 180)->Image());
    for (const std::string name : {"a.bmp", "b.bmp", "c.bmp"}) {
      WriteTextFile(work_ + "/" + name, std::string(picture.begin(), picture.end()));
    }
  }

  // What the terminal received from a batch of the three pictures, 10 x 10 each, in a
  // terminal `columns` wide with `term`; `redirect` follows the command (such as
  // "2> err.txt").
  ProgramOutcome RunOnTerminal(int columns, const std::string& term, const std::string& redirect = "") {
    const std::string command = "stty cols " + std::to_string(columns) + " rows 24; TERM=" + term + " exec " +
                                Quoted(MOSAIC_CUT) + " -j 1 -o out 10 10 a.bmp b.bmp c.bmp " + redirect;
    return RunProgram("script", work_, {"-q", "-e", "-c", command, "/dev/null"},
                      {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LC_CTYPE", "LANG=C"});
  }

  TempFolder root_;
  std::string work_;
};

class Widths : public ProgressOnATerminal, public testing::WithParamInterface<int> {};

TEST_P(Widths, FitTheLineWithTheTotalsAndThePercentage) {
  const int columns = GetParam();
  const ProgramOutcome outcome = RunOnTerminal(columns, "xterm");
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  const std::vector<std::string> drawings = Drawings(outcome.out);
  ASSERT_FALSE(drawings.empty());
  for (const std::string& drawing : drawings) {
    // The last column stays free, where a terminal may wrap.
    EXPECT_LT(drawing.size(), static_cast<std::size_t>(columns)) << drawing;
  }
  // The last drawing: every picture and fragment done, of their totals.
  const std::string& last = drawings.back();
  if (columns >= 60) {
    EXPECT_EQ(last, "mosaic-cut: 3/3 pictures, 300/300 fragments, 100%");
  } else if (columns >= 40) {
    EXPECT_EQ(last, "3/3 pictures, 300/300 fragments, 100%");
  } else if (columns >= 20) {
    EXPECT_EQ(last, "100%, 3/3 pictures");
  } else {
    EXPECT_EQ(last, "100%");
  }
  for (const std::string& drawing : drawings) {
    EXPECT_TRUE(std::regex_match(drawing, std::regex("(mosaic-cut: )?[0-3]/3 pictures, [0-9]+/[0-9]+ fragments, "
                                                     "[0-9]+%|[0-9]+%, [0-3]/3 pictures|[0-9]+%")))
        << drawing;
  }
  // Cleared at the end: the terminal is left with an empty line.
  EXPECT_TRUE(outcome.out.ends_with("\r\033[K")) << outcome.out;
  EXPECT_EQ(FolderEntries(work_ + "/out"), (std::vector<std::string>{"a", "b", "c"}));
}

INSTANTIATE_TEST_SUITE_P(Columns, Widths, testing::Values(80, 40, 30, 10));

TEST_F(ProgressOnATerminal, ADumbTerminalGetsNoLineAndNoEscape) {
  const ProgramOutcome outcome = RunOnTerminal(80, "dumb");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out.find('\033'), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(FolderEntries(work_ + "/out"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ProgressOnATerminal, NothingWhenStandardErrorIsNotTheTerminal) {
  const ProgramOutcome outcome = RunOnTerminal(80, "xterm", "2> err.txt");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(TextOf(work_ + "/err.txt"), "");
}

// A failure is reported above the line, whole, and the line goes on below it.
TEST_F(ProgressOnATerminal, AFailureIsALineOfItsOwn) {
  WriteTextFile(work_ + "/b.bmp", "BM not a bitmap");
  const ProgramOutcome outcome = RunOnTerminal(40, "xterm");
  EXPECT_EQ(outcome.status, 1);
  const std::size_t report = outcome.out.find("mosaic-cut: b.bmp: ");
  ASSERT_NE(report, std::string::npos) << outcome.out;
  EXPECT_TRUE(report == 0 || outcome.out.substr(report - 4, 4) == "\r\033[K") << outcome.out;
  EXPECT_NE(outcome.out.find("\r\n", report), std::string::npos);
  EXPECT_EQ(Drawings(outcome.out).back(), "3/3 pictures, 200/200 fragments, 100%");
}

// Four pictures of 36 MB at once in 30 MB of address space: those refused for memory
// beside the others are cut again alone, and counted once. (The address sanitizer
// reserves more address space than any small limit.)
#if !defined(__SANITIZE_ADDRESS__)
TEST_F(ProgressOnATerminal, APictureCutAgainIsCountedOnce) {
  const std::vector<uint8_t> picture = EncodeBmp24(*PatternBitmap(3000, 4000)->Image());
  WriteTextFile(work_ + "/large.bmp", std::string(picture.begin(), picture.end()));
  for (const std::string name : {"w", "x", "y", "z"}) {
    std::filesystem::create_symlink("large.bmp", work_ + "/" + name + ".bmp");
  }
  const std::string command = "stty cols 80 rows 24; TERM=xterm exec prlimit --as=30000000 " + Quoted(MOSAIC_CUT) +
                              " -j 4 -o out 2 2 w.bmp x.bmp y.bmp z.bmp";
  // glibc keeps the stacks of ended threads mapped for threads to come, which would
  // leave the picture cut again alone less room than it had: the run keeps none.
  const ProgramOutcome outcome =
      RunProgram("script", work_, {"-q", "-e", "-c", command, "/dev/null"},
                 {"-u", "LANGUAGE", "-u", "LC_ALL", "-u", "LC_MESSAGES", "LANG=C",
                  "GLIBC_TUNABLES=glibc.pthread.stack_cache_size=0"});
  ASSERT_EQ(outcome.status, 0) << outcome.out;
  const std::vector<std::string> drawings = Drawings(outcome.out);
  ASSERT_FALSE(drawings.empty());
  for (const std::string& drawing : drawings) {
    EXPECT_TRUE(std::regex_match(drawing, std::regex("mosaic-cut: [0-4]/4 pictures, [0-9]+/(0|4|8|12|16) fragments, "
                                                     "[0-9]+%")))
        << drawing;
  }
  EXPECT_EQ(drawings.back(), "mosaic-cut: 4/4 pictures, 16/16 fragments, 100%");
  EXPECT_EQ(FolderEntries(work_ + "/out"), (std::vector<std::string>{"w", "x", "y", "z"}));
}
#endif

}  // namespace
