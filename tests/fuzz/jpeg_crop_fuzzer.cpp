// Fuzzes the lossless JPEG cutting on damaged JPEG files: the input itself when it
// starts like a JPEG file, else a file made from a recipe in the input's first bytes
// and then damaged at the places the rest of the input names (recipe_file.h). The
// cutting must never crash; it either writes every fragment, each a JPEG file that
// decodes to the fragment's size, or refuses with a message and leaves no file at all,
// not even a temporary one.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/lossless_cutting.h"
#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_crop.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "platform/system/files.h"
#include "promised_pixels.h"
#include "fuzz/recipe_file.h"

using namespace mosaic;

namespace {

// As the picture fuzzers: more pixels than this are passed over.
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 20;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "jpeg crop fuzzer: %s\n", what.c_str());
  std::abort();
}

std::string TempFolderPath() {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/mosaic-fuzz-crop-" +
         std::to_string(getpid());
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

void Empty(const std::string& folder) {
  for (const std::string& name : Entries(folder)) std::remove((folder + "/" + name).c_str());
}

// The outcome of cropping `rectangles` out of `file` on `threads` threads: the message
// of the refusal, or the files' bytes one after the other.
std::string CropOutcome(const std::vector<uint8_t>& file, const std::vector<CropRectangle>& rectangles, int threads) {
  try {
    std::string bytes = "cut:";
    for (const JpegFileBytes& crop : CropJpeg(file, rectangles, threads)) {
      bytes.append(crop.Bytes().begin(), crop.Bytes().end());
    }
    return bytes;
  } catch (const EInvalidGraphic& error) {
    return error.what();
  }
}

// The coefficients read on several threads (in bands where the file allows) give the
// same files, or the same refusal, as read on one.
void CheckThreadsGiveTheSame(const std::vector<uint8_t>& file, int32_t columns, int32_t rows, int threads) {
  if (threads < 2) return;
  JpegLayout layout;
  try {
    layout = ReadJpegLayout(file);
  } catch (const EInvalidGraphic&) {
    return;
  }
  if (layout.width <= 0 || layout.height <= 0) return;
  std::vector<CropRectangle> rectangles;
  const int32_t width = layout.width / columns, height = layout.height / rows;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < columns; ++x) rectangles.push_back({x * width, y * height, width, height});
  }
  if (CropOutcome(file, rectangles, threads) != CropOutcome(file, rectangles, 1)) {
    Fail("the coefficients read on " + std::to_string(threads) + " threads give other files than on one");
  }
}

// The folders of one run: the picture's and the fragments', made once.
struct Folders {
  std::string root = TempFolderPath();
  std::string out = root + "/out";
  std::string picture = root + "/picture.jpg";
  Folders() {
    CreateDir(root);
    CreateDir(out);
  }
  ~Folders() {
    Empty(out);
    std::remove(out.c_str());
    std::remove(picture.c_str());
    std::remove(root.c_str());
  }
};

// The grid: for a header that reads, 1 to 4 of the counts of columns and rows that keep
// the picture's blocks whole, chosen by two of the input's bytes, so that most cuts go
// through; else those bytes themselves (a refusal like damage).
int32_t WorkingCount(int32_t side, int32_t block, uint8_t choice) {
  std::vector<int32_t> working;
  for (int32_t count = 1; count <= side && working.size() < 4; ++count) {
    if (side % count == 0 && (count == 1 || side / count % block == 0)) working.push_back(count);
  }
  return working[choice % working.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const bool jpeg = data[0] == 0xFF && data[1] == 0xD8;
  const std::vector<uint8_t> file = jpeg ? std::vector<uint8_t>(data, data + size) : RecipeFile(data, size);
  if (PromisedPixels("jpg", file) > kMaxFuzzPixels) return -1;
  static const Folders folders;
  {
    std::ofstream out(folders.picture, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  int32_t columns = 1 + data[6] % 4, rows = 1 + data[7] % 4;
  try {
    const JpegLayout layout = ReadJpegLayout(file);
    if (layout.width > 0 && layout.height > 0) {
      columns = WorkingCount(layout.width, layout.block_width, data[6]);
      rows = WorkingCount(layout.height, layout.block_height, data[7]);
    }
  } catch (const EInvalidGraphic&) {
  }
  std::vector<std::string> paths;
  for (int32_t k = 1; k <= columns * rows; ++k) paths.push_back(folders.out + "/" + std::to_string(k) + ".jpg");
  const int threads = 1 + data[6] / 4 % 4;
  CheckThreadsGiveTheSame(file, columns, rows, threads);

  try {
    LosslessJpegCut(folders.picture).CutInto(columns, rows, paths, threads);
  } catch (const EInvalidGraphic& error) {
    if (std::string(error.what()).empty()) Fail("empty message");
    if (!Entries(folders.out).empty()) Fail("a refused picture left files: " + std::string(error.what()));
    return 0;
  } catch (const Exception& error) {
    Fail(std::string("unexpected error: ") + error.what());
  }

  const JpegLayout layout = ReadJpegLayout(file);
  if (Entries(folders.out).size() != paths.size()) Fail("not every fragment was written, or more");
  for (const std::string& path : paths) {
    const FileContents fragment = ReadWholeFileContents(path);
    try {
      const auto pixels = DecodeJpeg(fragment.Bytes(), 1);
      if (pixels->width != layout.width / columns || pixels->height != layout.height / rows) {
        Fail("a fragment of the wrong size: " + path);
      }
    } catch (const EInvalidGraphic& error) {
      Fail("a fragment that does not decode: " + std::string(error.what()));
    }
  }
  Empty(folders.out);
  return 0;
}
