/*
 * Checks the table of picture kinds and the lookups over it: by extension, by name, by a file's
 * first bytes, and from a picture to the kind its fragments are written in. Tests that walk the
 * whole table hold its entries to shared rules, such as an extension belonging to one kind. Others
 * pin the names, writers and order of particular entries, so a change to the table has to be
 * matched here. Lookups hand back the table's own entries, which is why some checks compare
 * addresses instead of names.
 */
#include "platform/formats/kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_writer.h"
#include "platform/formats/png/png_writer.h"
#include "platform/formats/tiff/tiff_writer.h"
#include "platform/formats/webp/webp_writer.h"

using namespace mosaic;

namespace {

struct ExtensionCase {
  const char* extension;
  const char* kind;  // nullptr: no kind
};

class KindOfExtensionCases : public testing::TestWithParam<ExtensionCase> {};

// The null case is settled first, and the ASSERT stops the test before a missing kind is
// dereferenced. "JpG" and "JPEG" both have to give the kind named "jpeg", so the lookup folds case
// and maps several extensions to one kind.
TEST_P(KindOfExtensionCases, FindsTheKindInAnyCase) {
  const ExtensionCase& c = GetParam();
  const PictureKind* kind = KindOfExtension(c.extension);
  if (c.kind == nullptr) {
    EXPECT_EQ(kind, nullptr);
  } else {
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->name, c.kind);
  }
}

INSTANTIATE_TEST_SUITE_P(Extensions, KindOfExtensionCases,
                         testing::Values(ExtensionCase{"bmp", "bmp"}, ExtensionCase{"BMP", "bmp"},
                                         ExtensionCase{"jpg", "jpeg"}, ExtensionCase{"JPEG", "jpeg"},
                                         ExtensionCase{"JpG", "jpeg"}, ExtensionCase{"ico", "ico"},
                                         ExtensionCase{"emf", "emf"}, ExtensionCase{"Wmf", "wmf"},
                                         ExtensionCase{"png", "png"}, ExtensionCase{"gif", "gif"},
                                         ExtensionCase{"webp", "webp"}, ExtensionCase{"HEIC", "heif"},
                                         ExtensionCase{"avif", "avif"}, ExtensionCase{"xcf", nullptr},
                                         ExtensionCase{"", nullptr}, ExtensionCase{"jp", nullptr}));

// The set is shared by all kinds, so insert reports false for an extension repeated within one
// kind as well as for one claimed by two.
TEST(Kinds, EveryExtensionBelongsToOneKindAndIsLowerCase) {
  std::set<std::string_view> seen;
  for (const PictureKind& kind : PictureKinds()) {
    ASSERT_FALSE(kind.extensions.empty()) << kind.name;
    for (const std::string_view extension : kind.extensions) {
      EXPECT_TRUE(seen.insert(extension).second) << extension;
      for (const char c : extension) EXPECT_FALSE(c >= 'A' && c <= 'Z') << extension;
    }
    // Every kind the dialog offers has its reader, and only those.
    EXPECT_EQ(ReaderOf(kind) != nullptr, kind.Opened()) << kind.name;
    EXPECT_FALSE(kind.picture_name.empty()) << kind.name;
    // Compares addresses: the name has to lead back to this very entry, which would fail for a
    // later entry that reused an earlier one's name.
    EXPECT_EQ(KindNamed(kind.name), &kind);
  }
}

TEST(Kinds, FragmentsAreWrittenAsBmpPngAndTiffAndCutFromJpegFiles) {
  std::vector<std::string_view> fragment_kinds;
  for (const PictureKind& kind : PictureKinds()) {
    if (kind.TakesFragments()) fragment_kinds.push_back(kind.name);
  }
  // The order is that of the table, so moving an entry there fails this check even when the set of
  // kinds is the same.
  EXPECT_EQ(fragment_kinds, (std::vector<std::string_view>{"jpeg", "bmp", "png", "tiff", "webp"}));
  EXPECT_EQ(KindNamed("bmp")->writer, &WriteBmp24File);
  EXPECT_EQ(KindNamed("png")->writer, &WritePngFile);
  EXPECT_EQ(KindNamed("tiff")->writer, &WriteTiffFile);
  EXPECT_EQ(KindNamed("webp")->writer, &WriteWebpFile);
  EXPECT_TRUE(KindNamed("jpeg")->cut_from_file);
  // JPEG takes fragments without a writer, because they are cut from the file itself. Code that
  // takes fragments must therefore not assume a writer.
  EXPECT_EQ(KindNamed("jpeg")->writer, nullptr);
  // Unlike the lookup by extension, the lookup by name is case-sensitive.
  EXPECT_EQ(KindNamed("JPEG"), nullptr);
}

// PNG is written, not opened: opening one stays the loader's refusal.
TEST(Kinds, APngIsNotOpened) {
  try {
    OpenedKindOf("/pictures/a.png");
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown picture file extension (.png)");
  }
  EXPECT_THROW(OpenedKindOf("/pictures/a"), EInvalidGraphic);
  EXPECT_EQ(OpenedKindOf("/pictures/a.JPG").name, "jpeg");
  EXPECT_EQ(ReaderOf(*KindNamed("png")), nullptr);
}

// Being cuttable is separate from taking fragments: PNG and WebP appear in the fragment list above
// but not here.
TEST(Kinds, OnlyBitmapsJpegAndTiffPicturesAreCut) {
  std::vector<std::string_view> cuttable;
  for (const PictureKind& kind : PictureKinds()) {
    if (kind.cuttable) cuttable.push_back(kind.name);
  }
  EXPECT_EQ(cuttable, (std::vector<std::string_view>{"jpeg", "bmp", "tiff"}));
  EXPECT_EQ(KindNamed("ico")->picture_name, "icon");
  EXPECT_EQ(KindNamed("wmf")->picture_name, "metafile");
}

TEST(Kinds, ExtensionOfTheFileNameOnly) {
  // The case is kept as written; folding it is left to the lookup by extension. Only the last dot
  // of the file name counts, so a dot in a folder's name gives no extension.
  EXPECT_EQ(ExtensionOf("/a.b/c.JPG"), "JPG");
  EXPECT_EQ(ExtensionOf("/a.b/c"), "");
  EXPECT_EQ(ExtensionOf("c."), "");
  EXPECT_EQ(ExtensionOf("x.tar.bmp"), "bmp");
}

}  // namespace

namespace {

// These three do nothing of use. They fill the function pointers of the kinds built by hand below,
// where only being null or not matters.
bool AnyLayout(const PixelLayout&) { return true; }
bool NoSignature(std::span<const uint8_t>) { return false; }
void NoWriter(const PixelView&, const std::string&) {}

TEST(Kinds, APictureIsToldByItsFirstBytes) {
  const std::vector<uint8_t> bmp = {'B', 'M', 0x36, 0, 0, 0};
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
  ASSERT_NE(SniffedKind(bmp), nullptr);
  EXPECT_EQ(SniffedKind(bmp)->name, "bmp");
  ASSERT_NE(SniffedKind(jpeg), nullptr);
  EXPECT_EQ(SniffedKind(jpeg)->name, "jpeg");
  EXPECT_EQ(SniffedKind({}), nullptr);
  // One byte of a two-byte signature is not enough, and a sniffer must not read past the bytes it
  // is given.
  EXPECT_EQ(SniffedKind(std::vector<uint8_t>{'B'}), nullptr);
  EXPECT_EQ(SniffedKind(std::vector<uint8_t>{0xFF}), nullptr);
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(SniffedKind(text), nullptr);
  // A kind with a signature is read, and one read has a signature.
  for (const PictureKind& kind : PictureKinds()) EXPECT_EQ(kind.sniff == nullptr, kind.open_rows == nullptr) << kind.name;
}

// The names in messages: every kind read, in capitals, in alphabetical order.
TEST(Kinds, TheKindsReadAreNamedInCapitalsInOrder) {
  const std::string names = ReadKindNames();
  std::vector<std::string> listed;
  // Splits at each ", ". For "BMP, JPEG", of 9 characters, the comma at 3 moves the start to 5;
  // the next search finds none, takes the rest and sets the start to 10, which ends the loop.
  for (std::size_t at = 0; at <= names.size();) {
    const std::size_t comma = names.find(", ", at);
    listed.push_back(names.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    at = comma == std::string::npos ? names.size() + 1 : comma + 2;
  }
  std::set<std::string> read;
  for (const PictureKind& kind : PictureKinds()) {
    if (kind.sniff == nullptr) continue;
    std::string capitals;
    for (const char c : kind.name) capitals += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    read.insert(capitals);
  }
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), read);
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << names;
  // Comparing sets hides a name listed twice, and is_sorted accepts equal neighbours, so the count
  // is what catches a duplicate.
  EXPECT_EQ(listed.size(), read.size()) << names;
  EXPECT_TRUE(read.count("BMP") == 1 && read.count("JPEG") == 1) << names;
}

// BMP and JPEG pictures keep the windows' BMP files; a kind whose writer keeps layouts
// of its own keeps its pictures in it; any other kind read gives PNG fragments.
TEST(Kinds, FragmentsKeepThePictureByDefault) {
  EXPECT_EQ(FragmentKindOf(*KindNamed("bmp")).name, "bmp");
  EXPECT_EQ(FragmentKindOf(*KindNamed("jpeg")).name, "bmp");
  for (const PictureKind& kind : PictureKinds()) {
    if (kind.fragments.empty() && kind.writer != nullptr && kind.holds != nullptr) {
      EXPECT_EQ(&FragmentKindOf(kind), &kind) << kind.name;
    }
    EXPECT_TRUE(FragmentKindOf(kind).writer != nullptr) << kind.name;
  }
  const PictureKind keeps_its_own{"own", {}, {}, "", "", true, NoWriter, nullptr, false, NoSignature, nullptr, AnyLayout};
  // The result is the argument itself, not a table entry, so the kind passed in has to outlive the
  // reference.
  EXPECT_EQ(&FragmentKindOf(keeps_its_own), &keeps_its_own);
  const PictureKind read_only{"read", {}, {}, "", "", true, nullptr, nullptr, false, NoSignature, nullptr, nullptr};
  EXPECT_EQ(FragmentKindOf(read_only).name, "png");
  // Has a writer and layouts of its own like the first one, but the kind named last takes
  // precedence over both.
  const PictureKind named{"named", {}, {}, "", "", true, NoWriter, nullptr, false, NoSignature, nullptr, AnyLayout, "bmp"};
  EXPECT_EQ(FragmentKindOf(named).name, "bmp");
}

}  // namespace
