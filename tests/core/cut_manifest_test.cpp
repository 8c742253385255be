// The manifest's bytes: JSON strings for every kind of name (quotes, control
// characters, UTF-8 and bytes that are not), CSV quoting as RFC 4180 has it, and the
// file written whole or not at all.
#include "core/cut_manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/errors.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

// Checks the manifest's text in memory first, then the file that carries it. The JSON string cases
// are a table run through one parameterized test, while the CSV and batch JSON tests share the 2 x
// 2 picture built by TwoByTwo. The last test takes a ManifestFile through its two endings, dropped
// without a commit and committed, and counts the folder's entries to see what each leaves behind.
struct JsonCase {
  const char* name;
  std::string text;
  std::string json;
};

std::string FileText(const std::string& path) {
  const std::vector<unsigned char> bytes = FileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages.
void PrintTo(const JsonCase& c, std::ostream* out) { *out << c.name; }

class JsonStrings : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonStrings, EscapeWhatJsonNeedsAndKeepEveryByte) { EXPECT_EQ(JsonString(GetParam().text), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(
    Names, JsonStrings,
    testing::Values(JsonCase{"Plain", "1.bmp", "\"1.bmp\""},
                    JsonCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                    JsonCase{"LineBreaksAndTab", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
                    JsonCase{"OtherControls", std::string("a\x01\x1f\x7f", 4), "\"a\\u0001\\u001f\\u007f\""},
                    JsonCase{"NulByte", std::string("a\0b", 3), "\"a\\u0000b\""},
                    JsonCase{"Cyrillic", "\xd0\xbf\xd0\xb8\xd1\x81", "\"\xd0\xbf\xd0\xb8\xd1\x81\""},
                    JsonCase{"FourBytes", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
                    JsonCase{"LatinOneByte", "b\xe9te", "\"b\\udce9te\""},
                    JsonCase{"Overlong", "\xc0\xaf", "\"\\udcc0\\udcaf\""},
                    JsonCase{"EncodedSurrogate", "\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
                    JsonCase{"TruncatedAtEnd", "x\xe2\x82", "\"x\\udce2\\udc82\""},
                    JsonCase{"TruncatedBeforeAscii", "\xe2\x82z", "\"\\udce2\\udc82z\""},
                    JsonCase{"PastTheLastCodePoint", "\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
                    JsonCase{"LoneContinuation", "\x80\xbf", "\"\\udc80\\udcbf\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each span is a start and a length, and the files go row by row: the fourth is row 2, column 2,
// at x 5, y 3. The first three names hold a comma, quotes and a line feed, one reason each for CSV
// to quote.
ManifestPicture TwoByTwo(const std::string& picture, const std::string& folder) {
  ManifestPicture record;
  record.picture = picture;
  record.folder = folder;
  record.layout.width = 10;
  record.layout.height = 6;
  record.layout.columns = {{0, 5}, {5, 5}};
  record.layout.rows = {{0, 3}, {3, 3}};
  // Cells equal to the tiles mean no margins, spacing or overlap.
  record.layout.cell_columns = record.layout.columns;
  record.layout.cell_rows = record.layout.rows;
  record.files = {"a,1.bmp", "say \"2\".bmp", "3\n.bmp", "4.bmp"};
  return record;
}

TEST(CsvManifest, QuotesTheFieldsThatNeedItAndEndsLinesInCrLf) {
  const ManifestPicture pictures[] = {TwoByTwo("p.bmp", "")};
  EXPECT_EQ(CsvManifest(pictures),
            "picture,picture_width,picture_height,file,row,column,number,x,y,width,height\r\n"
            "p.bmp,10,6,\"a,1.bmp\",1,1,1,0,0,5,3\r\n"
            "p.bmp,10,6,\"say \"\"2\"\".bmp\",1,2,2,5,0,5,3\r\n"
            "p.bmp,10,6,\"3\n.bmp\",2,1,3,0,3,5,3\r\n"
            "p.bmp,10,6,4.bmp,2,2,4,5,3,5,3\r\n");
}

TEST(JsonManifest, ABatchHoldsEachPictureUnderPicturesWithItsFolder) {
  const ManifestPicture pictures[] = {TwoByTwo("a.bmp", "a/"), TwoByTwo("b\n.bmp", "b\n/")};
  const std::string json = JsonManifest(pictures, true);
  EXPECT_TRUE(json.starts_with("{\n  \"pictures\": [\n    {\n      \"picture\": \"a.bmp\",\n")) << json;
  EXPECT_NE(json.find("\"picture\": \"b\\n.bmp\""), std::string::npos) << json;
  // The file's path is the folder joined directly to the name, so the folder brings its own slash,
  // and its line feed is escaped too.
  EXPECT_NE(json.find("{\"file\": \"b\\n/4.bmp\", \"row\": 2, \"column\": 2, \"number\": 4, \"x\": 5, \"y\": 3, "
                      "\"width\": 5, \"height\": 3}"),
            std::string::npos)
      << json;
  EXPECT_EQ(JsonManifest({}, true), "{\n  \"pictures\": []\n}\n");
}

TEST(ManifestFormat, CsvByTheNameOfTheFileInAnyCase) {
  EXPECT_EQ(ManifestFormatOf("list.csv"), ManifestFormat::Csv);
  EXPECT_EQ(ManifestFormatOf("out/LIST.CSV"), ManifestFormat::Csv);
  EXPECT_EQ(ManifestFormatOf("list.json"), ManifestFormat::Json);
  // Without a dot the name has no extension, and below, a folder's extension does not count.
  EXPECT_EQ(ManifestFormatOf("csv"), ManifestFormat::Json);
  EXPECT_EQ(ManifestFormatOf("a.csv/list"), ManifestFormat::Json);
}

TEST(ManifestFile, ReplacesTheFileOnlyAtItsCommitAndLeavesNoHiddenFile) {
  const TempFolder folder;
  const std::string path = folder.Path() + "/m.json";
  WriteTextFile(path, "old");
  {
    // The inner scope destroys the object uncommitted, which must remove the hidden file and leave
    // the old text.
    const ManifestFile file(path);
    EXPECT_EQ(FolderEntries(folder.Path()).size(), 2u);  // the old file and the hidden one
  }
  EXPECT_EQ(FileText(path), "old");
  EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u);
  ManifestFile file(path);
  file.Commit("new");
  EXPECT_EQ(FileText(path), "new");
  EXPECT_EQ(FolderEntries(folder.Path()).size(), 1u);
  // A missing folder is reported at construction, before any commit.
  EXPECT_THROW(ManifestFile(folder.Path() + "/none/m.json"), EFCreateError);
}

}  // namespace
