/*
 * Puts byte vectors on disk, reads single pixels straight from a buffer and checks that bad input
 * is refused. Both checks work alike: they attempt the operation, count a missing exception as a
 * failure, match the message and then look at what the target still holds.
 */
#include "support/sample_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "platform/base/errors.h"
#include "platform/graphics/bitmap.h"

namespace mosaic {

std::string WriteSampleFile(const QTemporaryDir& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("Cannot write sample file " + path);
  return path;
}

TColor ColorAt(const PixelBuffer& pixels, int32_t x, int32_t y) {
  // Three bytes a pixel, blue first: pixel 2 of a row starts at byte 6 and has its red at byte 8.
  const uint8_t* p = pixels.Row(y) + 3 * x;
  return RGB(p[2], p[1], p[0]);
}

uint8_t AlphaAt(const PixelBuffer& pixels, int32_t x, int32_t y) {
  if (pixels.alpha.empty()) return 255;
  // One byte a pixel, no padding between rows: in a picture 4 wide, (1, 2) is at 2 * 4 + 1 = 9.
  return pixels
      .alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.width) + static_cast<std::size_t>(x)];
}

std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, const std::function<void(std::vector<uint8_t>&)>& damage) {
  damage(bytes);
  return bytes;
}

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

void ExpectRefusedKeepingPrevious(TPicture& picture, const std::string& path, const std::string& message) {
  const TGraphic* previous = picture.Graphic();
  try {
    picture.LoadFromFile(path);
    // Not fatal, so the check after the try block still runs.
    ADD_FAILURE() << "the damaged file " << path << " was loaded";
  } catch (const EInvalidGraphic& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(message), std::string::npos) << what;
    EXPECT_NE(what.find(path), std::string::npos) << what;
  }
  // Compares addresses: an equal copy would not pass.
  EXPECT_EQ(picture.Graphic(), previous);
}

void ExpectAssignRefused(const TGraphic& graphic, const char* message) {
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  try {
    bitmap.Assign(graphic);
    ADD_FAILURE() << "the assignment went through";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), message);
  }
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
}

}  // namespace mosaic
