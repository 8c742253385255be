/*
 * Exercises loading a picture from a file into a TPicture: choosing the kind by extension,
 * decoding BMP and JPEG, and refusing files that are unknown, damaged, missing or too large. The
 * tests build their input bytes in memory, write them to a temporary folder through the fixture
 * and load them by path. Where a load fails after a good one, the test compares the graphic's
 * address with the one held before, so a picture cleared or rebuilt by the failed load would show.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/graphics/picture.h"
#include "platform/system/file_replacer.h"
#include "support/bmp_bytes.h"
#include "support/memory_budget.h"
#include "support/temp_folder.h"
#include "support/whole_files.h"

using namespace mosaic;

namespace {

std::vector<uint8_t> BmpOf(int32_t width, int32_t height) {
  // Allocate gives black pixels, so the byte set next is the one non-zero byte, and a flipped row
  // order or swapped channels would show up as 0 in its place.
  auto pixels = PixelBuffer::Allocate(width, height);
  pixels->Row(0)[0] = 0x7F;  // blue of the top left pixel
  return EncodeBmp24(*pixels);
}

// A small JPEG made by Qt's writer, an encoder independent of ours.
std::vector<uint8_t> JpegOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(40, 90, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The buffer has to be open for writing before the writer uses it; the encoded file then
  // collects in `bytes`.
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  // An ASSERT would not compile here, because it returns void from a function that returns a
  // value.
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return {bytes.begin(), bytes.end()};
}

class PictureTest : public testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_.Path() + "/" + name;
    WriteFileReplacing(path, bytes);
    return path;
  }

  TempFolder folder_;
  TPicture picture_;
};

TEST_F(PictureTest, StartsEmpty) {
  EXPECT_EQ(picture_.Graphic(), nullptr);
  EXPECT_EQ(picture_.Width(), 0);
  EXPECT_EQ(picture_.Height(), 0);
}

TEST_F(PictureTest, ChoosesTheKindByExtensionInAnyCase) {
  // "h.x.bmp" has two dots: the text after the last one decides.
  const std::pair<std::string, std::string> files[] = {
      {"a.bmp", "bitmap"}, {"b.BMP", "bitmap"}, {"c.Bmp", "bitmap"}, {"d.jpg", "JPEG image"},
      {"e.JPG", "JPEG image"}, {"f.jpeg", "JPEG image"}, {"g.JpEg", "JPEG image"}, {"h.x.bmp", "bitmap"}};
  const std::vector<uint8_t> bmp = BmpOf(5, 3), jpeg = JpegOf(5, 3);
  for (const auto& [name, kind] : files) {
    SCOPED_TRACE(name);
    picture_.LoadFromFile(Write(name, kind == "bitmap" ? bmp : jpeg));
    ASSERT_NE(picture_.Graphic(), nullptr);
    EXPECT_EQ(std::string(picture_.Graphic()->KindName()), kind);
    EXPECT_EQ(picture_.Width(), 5);
    EXPECT_EQ(picture_.Height(), 3);
  }
}

TEST_F(PictureTest, LoadsTheBitmapsPixels) {
  picture_.LoadFromFile(Write("p.bmp", BmpOf(2, 2)));
  EXPECT_EQ(picture_.Graphic()->Image()->Row(0)[0], 0x7F);
}

TEST_F(PictureTest, UnknownExtensionsAreRefusedBeforeReading) {
  // None of these paths is meant to exist, so an attempt to open one would raise a file error,
  // which the handler below does not catch. "folder.bmp/picture" shows that a dot in a folder's
  // name is not taken for the file's extension.
  const std::pair<std::string, std::string> names[] = {
      {"/nowhere/picture.png", "Unknown picture file extension (.png)"},
      {"/nowhere/picture.Gif", "Unknown picture file extension (.Gif)"},
      {"/nowhere/picture", "Unknown picture file extension (.)"},
      {"/nowhere/folder.bmp/picture", "Unknown picture file extension (.)"},
      {"/nowhere/picture.", "Unknown picture file extension (.)"}};
  for (const auto& [path, message] : names) {
    try {
      picture_.LoadFromFile(path);
      ADD_FAILURE() << path << " accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST_F(PictureTest, ADamagedFileNamesTheFileAndKeepsThePreviousPicture) {
  picture_.LoadFromFile(Write("good.bmp", BmpOf(4, 2)));
  const TGraphic* before = picture_.Graphic();
  std::vector<uint8_t> damaged = BmpOf(8, 8);
  // An 8 x 8 picture has 8 rows of 8 * 3 = 24 bytes, already a multiple of 4, after 54 bytes of
  // headers: 246 bytes in all. Cut to 100, it keeps its headers and 100 - 54 = 46 bytes of pixels,
  // the numbers in the message.
  damaged.resize(100);
  const std::string path = Write("damaged.bmp", damaged);
  try {
    picture_.LoadFromFile(path);
    ADD_FAILURE() << "accepted";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot load picture " + path +
                                         ": BMP pixel data is truncated: 8 rows of 24 bytes do not fit in the 46 "
                                         "bytes after offset 54");
  }
  EXPECT_EQ(picture_.Graphic(), before);
  EXPECT_EQ(picture_.Width(), 4);
  // These bytes are the JPEG start marker and the first byte of another, so the file begins
  // rightly and then ends.
  EXPECT_THROW(picture_.LoadFromFile(Write("damaged.jpg", {0xFF, 0xD8, 0xFF})), EInvalidGraphic);
  EXPECT_EQ(picture_.Graphic(), before);
}

TEST_F(PictureTest, AMissingFileIsAnInputErrorAndKeepsThePreviousPicture) {
  picture_.LoadFromFile(Write("good.bmp", BmpOf(4, 2)));
  const TGraphic* before = picture_.Graphic();
  // The extension is a known one, so the load gets as far as opening the file.
  EXPECT_THROW(picture_.LoadFromFile(folder_.Path() + "/missing.bmp"), EInOutError);
  EXPECT_EQ(picture_.Graphic(), before);
}

// A picture larger than the memory the system reports available is refused before it
// is read into memory, naming the file, its size and both amounts; the previous picture
// stays. Given the memory, the same files load.
TEST_F(PictureTest, APictureTheAvailableMemoryCannotHoldIsRefused) {
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reason;  // after "Cannot load picture <path>: "
  };
  // Both need 2000 * 1500 * 3 = 9,000,000 bytes once decoded.
  const std::vector<Case> cases = {
      {"large.bmp", BmpOf(2000, 1500),
       "Not enough memory for a picture of 2000 × 1500 pixels: it needs 9 MB, but only 5 MB are available"},
      {"large.jpg", JpegOf(2000, 1500),
       "Not enough memory to decode a JPEG picture of 2000 × 1500 pixels: it needs 9 MB, but only 5 MB are "
       "available"},
  };
  picture_.LoadFromFile(Write("good.bmp", BmpOf(4, 2)));
  const TGraphic* before = picture_.Graphic();
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.bytes);
    {
      const ScopedMemoryBudget budget(5'000'000);
      try {
        picture_.LoadFromFile(path);
        ADD_FAILURE() << c.name << " accepted";
      } catch (const EOutOfResources& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot load picture " + path + ": " + c.reason);
      }
      EXPECT_EQ(picture_.Graphic(), before) << c.name;
    }
    const ScopedMemoryBudget budget(20'000'000);
    // A separate picture takes the successful load, so picture_ still holds the good bitmap for
    // the comparisons that follow.
    TPicture other;
    other.LoadFromFile(path);
    EXPECT_EQ(other.Width(), 2000) << c.name;
  }

  // A file read whole (every kind but the bitmap, which is read as it is decoded) is
  // measured before it is read.
  const std::string path = Write("long.jpg", std::vector<uint8_t>(3'500'000, 0));
  // The 3,500,000 zero bytes are no JPEG, so a message about memory rather than bad data shows
  // that the size was checked first. The need is rounded up to 4 MB.
  const ScopedMemoryBudget budget(1'000'000);
  try {
    picture_.LoadFromFile(path);
    ADD_FAILURE() << "accepted";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot load picture " + path + ": Not enough memory to read file " + path +
                                         ": it needs 4 MB, but only 1 MB are available");
  }
  EXPECT_EQ(picture_.Graphic(), before);
}

}  // namespace
