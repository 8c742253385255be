/*
 * Cuts freshly encoded JPEG pictures into grids without decoding them to pixels, and holds each
 * fragment against what jpegtran and djpeg make of the same rectangle. Every test puts its picture
 * in a temporary folder, opens it with LosslessJpegCut and, unless opening is meant to fail, calls
 * CutInto with a list of paths. The position in that list is what ties a file to its rectangle,
 * row by row. The remaining tests cover refusals, write errors, a callback that raises and a limit
 * on memory, and check what is left in the folder where that is certain.
 */
#include "core/lossless_cutting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/graphics/pixel_buffer.h"
#include "platform/system/files.h"
#include "support/external_tools.h"
#include "support/jpeg_writer.h"
#include "support/memory_budget.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

// `file` with an EXIF segment and a comment after its start marker, as a camera's file
// has them; a lossless cut copies both into every fragment.
Bytes WithMarkers(Bytes file) {
  // The explicit length keeps the two zero bytes that end the EXIF identifier; without it the
  // string would stop at the first of them.
  const std::string exif = std::string("Exif\0\0", 6) + "MM a camera's metadata";
  const std::string comment = "made for the lossless cutting test";
  Bytes markers;
  // A segment is 0xFF, the marker, then a length with the high byte first that counts its own two
  // bytes but not the marker. The comment below has 34 characters, so its length is written as
  // 0x00 0x24. A body must stay below 65534 bytes to fit.
  const auto segment = [&](uint8_t marker, const std::string& body) {
    const std::size_t length = body.size() + 2;
    markers.insert(markers.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    markers.insert(markers.end(), body.begin(), body.end());
  };
  // 0xE1 is the application segment that carries EXIF, and 0xFE is a comment.
  segment(0xE1, exif);
  segment(0xFE, comment);
  // The start marker takes the first two bytes and has to stay first, so the segments go in right
  // behind it.
  file.insert(file.begin() + 2, markers.begin(), markers.end());
  return file;
}

struct Cut {
  const char* name;
  JpegRecipe recipe;
  // The grid must divide the picture into whole blocks of its sampling, since the test takes the
  // size of a fragment by plain division.
  int32_t columns, rows;
  int threads;
  bool markers = false;
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

// Files are numbered from 1 and the list from 0, so fragment k of the list is the file k + 1. The
// folder is not created here.
std::vector<std::string> FragmentPaths(const std::string& folder, int32_t count) {
  std::vector<std::string> paths;
  for (int32_t k = 1; k <= count; ++k) paths.push_back(folder + "/" + std::to_string(k) + ".jpg");
  return paths;
}

// Needs the tools djpeg and jpegtran, which supply the reference for every case.
class LosslessCuts : public testing::TestWithParam<Cut> {};

// Every fragment is jpegtran's crop of its rectangle byte for byte, and djpeg decodes it
// to exactly the pixels of that rectangle in djpeg's decoding of the whole picture
// (without smoothed upsampling, which looks across the fragments' edges).
TEST_P(LosslessCuts, EachFragmentIsJpegtransCropAndHoldsThePicturesPixels) {
  const Cut& cut = GetParam();
  const Bytes file = cut.markers ? WithMarkers(EncodeJpeg(cut.recipe)) : EncodeJpeg(cut.recipe);
  TempFolder folder;
  const std::string picture = folder.Path() + "/picture.jpg", whole = folder.Path() + "/whole.ppm";
  WriteTextFile(picture, std::string(file.begin(), file.end()));
  // The fragments get a folder of their own, so counting its entries shows that nothing but
  // fragments was left there.
  CreateDir(folder.Path() + "/out");
  const std::vector<std::string> paths = FragmentPaths(folder.Path() + "/out", cut.columns * cut.rows);
  // Atomic because the callback may run on several threads at once.
  std::atomic<int> written{0};
  LosslessJpegCut(picture).CutInto(cut.columns, cut.rows, paths, cut.threads, [&] { ++written; });
  EXPECT_EQ(written, cut.columns * cut.rows);
  EXPECT_EQ(FolderEntries(folder.Path() + "/out").size(), paths.size());

  ASSERT_TRUE(RunTool({"djpeg", "-nosmooth", "-ppm", "-outfile", whole, picture})) << "djpeg failed";
  const PnmPicture reference = ReadPnm(whole);
  ASSERT_EQ(reference.width, cut.recipe.width);
  const int32_t width = cut.recipe.width / cut.columns, height = cut.recipe.height / cut.rows;
  for (int32_t k = 0; k < cut.columns * cut.rows; ++k) {
    // The remainder and the quotient are taken before the multiplication. For 96 × 64 in 3 × 4,
    // fragments are 32 × 16, and k = 5 gives x = 2 × 32 = 64 and y = 1 × 16 = 16, which makes the
    // geometry 32x16+64+16.
    const int32_t x = k % cut.columns * width, y = k / cut.columns * height;
    const std::string crop = folder.Path() + "/crop.jpg", tile = folder.Path() + "/tile.ppm";
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                                 std::to_string(y);
    // Copying all markers is needed for equal bytes, as the cut keeps them too. The corner lies on
    // a block boundary, so jpegtran does not have to move it.
    ASSERT_TRUE(RunTool({"jpegtran", "-copy", "all", "-crop", geometry, "-outfile", crop, picture}));
    EXPECT_EQ(FileBytes(paths[static_cast<std::size_t>(k)]), FileBytes(crop)) << "fragment " << k + 1;

    ASSERT_TRUE(RunTool({"djpeg", "-nosmooth", "-ppm", "-outfile", tile, paths[static_cast<std::size_t>(k)]}));
    const PnmPicture decoded = ReadPnm(tile);
    ASSERT_EQ(decoded.width, width);
    ASSERT_EQ(decoded.height, height);
    // Differing rows are counted rather than reported one by one, so a bad fragment gives a single
    // message.
    std::size_t differing = 0;
    for (int32_t row = 0; row < height; ++row) {
      const auto* ours = decoded.bgr.data() + std::size_t{3} * static_cast<std::size_t>(row * width);
      // Three bytes a pixel and no padding between rows: the offset steps over y + row full rows
      // of the picture and then x pixels, while the fragment's own rows are only its width apart.
      const auto* theirs = reference.bgr.data() + std::size_t{3} * (static_cast<std::size_t>(y + row) * static_cast<std::size_t>(reference.width) + static_cast<std::size_t>(x));
      differing += !std::equal(ours, ours + 3 * width, theirs);
    }
    EXPECT_EQ(differing, 0u) << "rows of fragment " << k + 1 << " that differ from the picture's";
  }
  if (cut.markers) {
    // Equal bytes alone would not show that the markers were there to begin with, so their text is
    // looked for as well. The string is built from a range because the file holds zero bytes.
    const std::vector<unsigned char> first = FileBytes(paths.front());
    const std::string text(first.begin(), first.end());
    EXPECT_NE(text.find("MM a camera's metadata"), std::string::npos);
    EXPECT_NE(text.find("made for the lossless cutting test"), std::string::npos);
  }
}

// With 2 × 2 sampling a block is 16 × 16 pixels, and with 1 × 1 it is 8 × 8, the size of the
// smallest fragments here. The gray picture is 37 pixels wide, which is not whole blocks, but a
// single column ends at the picture's own edge, where a partial block is allowed.
INSTANTIATE_TEST_SUITE_P(
    Pictures, LosslessCuts,
    testing::Values(Cut{"Color420OnFourThreads", Recipe(96, 64, 3, 2, 2), 3, 4, 4},
                    Cut{"Color420OnOneThread", Recipe(96, 64, 3, 2, 2), 6, 2, 1},
                    Cut{"Color444EightPixelTiles", Recipe(48, 40, 3, 1, 1), 6, 5, 3},
                    Cut{"GrayOneColumn", Recipe(37, 48, 1, 0, 0), 1, 3, 2},
                    Cut{"MoreThreadsThanRows", Recipe(64, 32, 3, 2, 2), 2, 2, 16},
                    Cut{"WithExifAndComment", Recipe(64, 32, 3, 2, 2), 4, 2, 2, true},
                    // 16 rows of MCUs without restart markers: read in 4 bands.
                    Cut{"Color420ReadInBands", Recipe(192, 256, 3, 2, 2), 3, 4, 4},
                    Cut{"WithExifAndCommentReadInBands", Recipe(128, 192, 3, 2, 2), 2, 3, 8, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
  const char* name;
  Bytes file;
  int32_t columns, rows;
  // The whole message, compared exactly.
  const char* message;
};

// Without this a failure would print the bytes of the file.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

// A small BMP file: a picture that is not a JPEG.
Bytes Bitmap() {
  Bytes bmp(58, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  return bmp;
}

// The size must not exceed the file's, as resize would then add zeros instead of cutting.
Bytes Truncated(Bytes file, std::size_t size) {
  file.resize(size);
  return file;
}

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, ComeBeforeAnyFileIsWritten) {
  const Refusal& refusal = GetParam();
  TempFolder folder;
  const std::string picture = folder.Path() + "/picture.jpg";
  WriteTextFile(picture, std::string(refusal.file.begin(), refusal.file.end()));
  CreateDir(folder.Path() + "/out");
  const std::vector<std::string> paths = FragmentPaths(folder.Path() + "/out", refusal.columns * refusal.rows);
  // Opening and cutting share the block, so a refusal may come from either; the message decides
  // whether it is the right one.
  try {
    LosslessJpegCut(picture).CutInto(refusal.columns, refusal.rows, paths, 4);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()), refusal.message);
  }
  // This holds for data cut short as well, so the picture has to be read to its end before the
  // first fragment is begun.
  EXPECT_TRUE(FolderEntries(folder.Path() + "/out").empty());
}

// At 2 × 2 sampling this is 6 × 4 blocks of 16 pixels, so 6 × 4 is also the finest grid it can be
// cut into.
const Bytes kPicture420 = EncodeJpeg(Recipe(96, 64, 3, 2, 2));
// 40 rows are two and a half blocks: only a single row of fragments keeps them whole,
// and the grid texts refuse a single row.
const Bytes kPicture96x40 = EncodeJpeg(Recipe(96, 40, 3, 2, 2));

// Four columns of 96 pixels are 24 wide, between the 32 of three columns and the 16 of six, so
// both are offered, and the two rows of 32 stay as they are. For 12 × 8 there is nothing finer
// than 6 × 4 to offer. Since 96 does not divide by 5, that grid is refused for its division,
// before blocks are considered.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    testing::Values(
        Refusal{"ABitmap", Bitmap(), 2, 2,
                "Cannot cut JPEG fragments without loss: the picture is not a JPEG file"},
        Refusal{"AnEmptyFile", {}, 1, 1, "Cannot cut JPEG fragments without loss: the picture is not a JPEG file"},
        Refusal{"AHeaderCutShort", Truncated(kPicture420, 40), 1, 1,
                "Cannot cut JPEG fragments without loss: Premature end of JPEG file"},
        Refusal{"DataCutShort", Truncated(kPicture420, 900), 2, 2,
                "Cannot cut JPEG fragments without loss: Premature end of JPEG file"},
        Refusal{"ColumnsOffTheBlocks", kPicture420, 4, 2,
                "Cannot cut JPEG fragments without loss: fragments of 24 × 32 pixels are not whole blocks of "
                "16 × 16 pixels, the picture's sampling; the nearest grids that are: 3 × 2, 6 × 2"},
        Refusal{"BothSidesOffTheBlocks", kPicture420, 12, 8,
                "Cannot cut JPEG fragments without loss: fragments of 8 × 8 pixels are not whole blocks of "
                "16 × 16 pixels, the picture's sampling; the nearest grids that are: 6 × 4"},
        Refusal{"RowsOffTheBlocks", kPicture420, 6, 8,
                "Cannot cut JPEG fragments without loss: fragments of 16 × 8 pixels are not whole blocks of "
                "16 × 16 pixels, the picture's sampling; the nearest grids that are: 6 × 4"},
        Refusal{"RowsThatNoGridOfBlocksHas", kPicture96x40, 3, 2,
                "Cannot cut JPEG fragments without loss: fragments of 32 × 20 pixels are not whole blocks of "
                "16 × 16 pixels, the picture's sampling; its height of 40 pixels divides into no rows of whole "
                "blocks"},
        Refusal{"AGridThatDoesNotDivide", kPicture420, 5, 2,
                "Cannot cut JPEG fragments without loss: a picture of 96 × 64 pixels does not divide into 5 × 2 "
                "fragments"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LosslessCutting, AMissingPictureRaisesTheReadError) {
  TempFolder folder;
  const std::vector<std::string> paths = FragmentPaths(folder.Path(), 1);
  // The constructor is enough to raise this: the picture is read there and not put off until
  // CutInto.
  EXPECT_THROW(LosslessJpegCut(folder.Path() + "/missing.jpg"), EInOutError);
}

TEST(LosslessCutting, AFragmentThatCannotBeWrittenRaisesTheCreationError) {
  TempFolder folder;
  const std::string picture = folder.Path() + "/picture.jpg";
  WriteTextFile(picture, std::string(kPicture420.begin(), kPicture420.end()));
  // This folder is never created, and 2 × 1 is a grid that the picture allows (48 × 64 pixels), so
  // creating the file is the only step that can fail.
  const std::vector<std::string> paths = FragmentPaths(folder.Path() + "/missing", 2);
  EXPECT_THROW(LosslessJpegCut(picture).CutInto(2, 1, paths, 2), EFCreateError);
}

// A callback that raises stops the writing (as a stop signal does, through it): no file
// is begun after it, and its error is raised. On one thread the count is exact; on
// several, the others may each finish the file they had begun, so only the error is
// certain.
TEST(LosslessCutting, ACallbackThatRaisesStopsTheWriting) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    TempFolder folder;
    const std::string picture = folder.Path() + "/picture.jpg";
    WriteTextFile(picture, std::string(kPicture420.begin(), kPicture420.end()));
    // Twenty-four fragments of one block each leave plenty unwritten after the third.
    const std::vector<std::string> paths = FragmentPaths(folder.Path(), 6 * 4);
    std::atomic<int> written{0};
    EXPECT_THROW(LosslessJpegCut(picture).CutInto(6, 4, paths, threads,
                                                  [&] {
                                                    // The increment and the value it returns are one
                                                    // atomic step, so exactly one call sees 3 and
                                                    // raises, however many threads are counting.
                                                    if (++written == 3) throw EConvertError("stop");
                                                  }),
                 EConvertError);
    if (threads == 1) {
      // The third file is there because the callback runs after its fragment has been written. One
      // thread also writes in the order of the list, so the names are certain.
      EXPECT_EQ(FolderEntries(folder.Path()),
                (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "picture.jpg"}));
    }
  }
}

// The memory of a cut counts every thread's coefficients, the fragments' coefficients
// and their files: with room for one thread only, the cut is made on one; with less,
// refused before any file is written. The picture's coefficients are 3 MB.
TEST(LosslessCutting, TakesFewerThreadsBeforeRefusingForMemory) {
  TempFolder folder;
  const std::string picture = folder.Path() + "/picture.jpg";
  // With 2 × 2 sampling there are 1.5 coefficients a pixel at two bytes each: 1024 × 1024 × 3
  // bytes.
  const std::vector<uint8_t> jpeg = EncodeJpeg(Recipe(1024, 1024, 3, 2, 2));
  WriteTextFile(picture, std::string(jpeg.begin(), jpeg.end()));
  const std::vector<std::string> paths = FragmentPaths(folder.Path(), 4);
  {
    // The inner block ends this budget of 8 MiB before the smaller one is set. Four threads are
    // asked for, and the cut has to succeed by using fewer.
    const ScopedMemoryBudget budget(int64_t{8} << 20);
    LosslessJpegCut(picture).CutInto(2, 2, paths, 4);
  }
  // The four fragments and the picture.
  EXPECT_EQ(folder.Entries().size(), 5u);
  // Cleared away so that the last check can tell whether the refused cut wrote anything.
  for (const std::string& path : paths) ASSERT_TRUE(DeleteFile(path));
  // 5 MiB would hold the picture's 3 MiB of coefficients, but not the fragments' as well, so even
  // one thread is too many.
  const ScopedMemoryBudget budget(int64_t{5} << 20);
  try {
    LosslessJpegCut(picture).CutInto(2, 2, paths, 4);
    ADD_FAILURE() << "not refused";
  } catch (const EOutOfResources& error) {
    // Only the start is compared; the amount that follows is left open.
    EXPECT_TRUE(std::string(error.what()).starts_with(
        "Not enough memory to cut a picture of 1024 × 1024 pixels without loss: it needs "))
        << error.what();
  }
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"picture.jpg"});
}

}  // namespace
