// Fuzzes the streamed cutting against the decode of the whole picture: a BMP or JPEG
// file (the input itself when it starts like one, else a JPEG file with restart
// markers made from a recipe in the input's first bytes and damaged where the rest
// names), read a row of tiles at a time on the number of threads the input chooses,
// must hand the writer exactly the tiles of the whole picture, or raise the whole
// decode's message (after the tiles of the rows above the damage).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/row_sources.h"
#include "core/streamed_cutting.h"
#include "fuzz/recipe_file.h"
#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_reader.h"
#include "platform/formats/jpeg/jpeg_decoder.h"

using namespace mosaic;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "streamed cutting fuzzer: %s\n", what.c_str());
  std::abort();
}

// The largest count of at most `most` that divides `side`, from the input's choice.
int32_t Divisor(int32_t side, unsigned choice, int32_t most) {
  for (int32_t count = 1 + static_cast<int32_t>(choice % static_cast<unsigned>(most)); count > 1; --count) {
    if (side % count == 0) return count;
  }
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const bool bmp = data[0] == 'B' && data[1] == 'M';
  const bool jpeg = data[0] == 0xFF && data[1] == 0xD8;
  const std::vector<uint8_t> file = bmp || jpeg ? std::vector<uint8_t>(data, data + size) : RecipeFile(data, size);
  const int threads = 1 + data[6] % 12;

  std::shared_ptr<PixelBuffer> whole;
  std::string expected;
  try {
    whole = bmp ? DecodeBmp(file) : DecodeJpeg(file, 1);
  } catch (const Exception& error) {
    expected = error.what();
  }

  // The readers read files on disk, named by their kind.
  const std::string named = "/tmp/mosaic-streamed-fuzz-" + std::to_string(::getpid()) + (bmp ? ".bmp" : ".jpg");
  if (FILE* out = std::fopen(named.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
  } else {
    Fail("cannot write " + named);
  }

  std::string error;
  try {
    const std::unique_ptr<RowSource> source = OpenRowSource(named);
    StreamedCut cut;
    cut.columns = Divisor(source->Width(), data[4], 8);
    cut.rows = Divisor(source->Height(), data[5], 12);
    cut.threads = threads;
    cut.path_of = [](int32_t k) { return std::to_string(k); };
    const int32_t tile_width = source->Width() / cut.columns, tile_height = source->Height() / cut.rows;
    cut.write = [&](const PixelView& tile, const std::string& name) {
      // Rows above damage are cut before the damage is met; the error must follow.
      if (whole == nullptr) return;
      const int32_t k = std::stoi(name);
      if (tile.width != tile_width || tile.height != tile_height) Fail("tile " + name + " has another size");
      for (int32_t y = 0; y < tile.height; ++y) {
        const uint8_t* expected_row = whole->Row(k / cut.columns * tile_height + y) + 3 * (k % cut.columns) * tile_width;
        if (std::memcmp(tile.Row(y), expected_row, tile.RowBytes()) != 0) Fail("tile " + name + " differs");
      }
    };
    CutStreamed(*source, cut);
  } catch (const Exception& caught) {
    error = caught.what();
  }
  ::unlink(named.c_str());
  if (error != expected) Fail("errors differ: \"" + error + "\" and \"" + expected + "\"");
  return 0;
}
