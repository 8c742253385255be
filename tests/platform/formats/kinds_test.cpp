/*
 * Pins down the table of picture kinds and the lookups over it: by extension, by name and by path.
 * Some tests walk the whole table to check rules that a new kind must also meet, such as unique
 * lower-case extensions and a reader exactly when the kind can be opened. Others fix which kinds
 * can be written, cut or opened, so a change to the table has to be repeated here.
 */
#include "platform/formats/kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_writer.h"
#include "platform/formats/png/png_writer.h"

using namespace mosaic;

namespace {

struct ExtensionCase {
  const char* extension;
  const char* kind;  // nullptr: no kind
};

class KindOfExtensionCases : public testing::TestWithParam<ExtensionCase> {};

// The null case is separate because the kind's name can be read only after the pointer is known to
// be set.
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
                                         ExtensionCase{"png", "png"}, ExtensionCase{"gif", nullptr},
                                         ExtensionCase{"", nullptr}, ExtensionCase{"jp", nullptr}));

TEST(Kinds, EveryExtensionBelongsToOneKindAndIsLowerCase) {
  std::set<std::string_view> seen;
  for (const PictureKind& kind : PictureKinds()) {
    ASSERT_FALSE(kind.extensions.empty()) << kind.name;
    for (const std::string_view extension : kind.extensions) {
      // The set outlives the outer loop, so an extension repeated in another kind fails as well as
      // one repeated within its own.
      EXPECT_TRUE(seen.insert(extension).second) << extension;
      for (const char c : extension) EXPECT_FALSE(c >= 'A' && c <= 'Z') << extension;
    }
    // Every kind the dialog offers has its reader, and only those.
    EXPECT_EQ(ReaderOf(kind) != nullptr, kind.Opened()) << kind.name;
    EXPECT_FALSE(kind.picture_name.empty()) << kind.name;
    // Compares addresses: the lookup must return the table's own entry, and two kinds sharing a
    // name would fail for at least one of them.
    EXPECT_EQ(KindNamed(kind.name), &kind);
  }
}

TEST(Kinds, FragmentsAreWrittenAsBmpAndPngAndCutFromJpegFiles) {
  std::vector<std::string_view> fragment_kinds;
  for (const PictureKind& kind : PictureKinds()) {
    if (kind.TakesFragments()) fragment_kinds.push_back(kind.name);
  }
  // Vectors compare in order, so the order of the kinds in the table is fixed too.
  EXPECT_EQ(fragment_kinds, (std::vector<std::string_view>{"jpeg", "bmp", "png"}));
  EXPECT_EQ(KindNamed("bmp")->writer, &WriteBmp24File);
  EXPECT_EQ(KindNamed("png")->writer, &WritePngFile);
  EXPECT_TRUE(KindNamed("jpeg")->cut_from_file);
  EXPECT_EQ(KindNamed("jpeg")->writer, nullptr);
  // Lookup by name is case-sensitive, unlike lookup by extension.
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
  // A path without an extension is refused in the same way as one with an unknown extension.
  EXPECT_THROW(OpenedKindOf("/pictures/a"), EInvalidGraphic);
  EXPECT_EQ(OpenedKindOf("/pictures/a.JPG").name, "jpeg");
  EXPECT_EQ(ReaderOf(*KindNamed("png")), nullptr);
}

TEST(Kinds, OnlyBitmapsAndJpegPicturesAreCut) {
  std::vector<std::string_view> cuttable;
  for (const PictureKind& kind : PictureKinds()) {
    if (kind.cuttable) cuttable.push_back(kind.name);
  }
  EXPECT_EQ(cuttable, (std::vector<std::string_view>{"jpeg", "bmp"}));
  EXPECT_EQ(KindNamed("ico")->picture_name, "icon");
  EXPECT_EQ(KindNamed("wmf")->picture_name, "metafile");
}

TEST(Kinds, ExtensionOfTheFileNameOnly) {
  // The dot in the folder name does not count, and the case is kept as written.
  EXPECT_EQ(ExtensionOf("/a.b/c.JPG"), "JPG");
  EXPECT_EQ(ExtensionOf("/a.b/c"), "");
  // A trailing dot gives an empty extension, the same as no dot.
  EXPECT_EQ(ExtensionOf("c."), "");
  EXPECT_EQ(ExtensionOf("x.tar.bmp"), "bmp");
}

}  // namespace
