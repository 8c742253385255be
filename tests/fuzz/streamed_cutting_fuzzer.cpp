// Fuzzes the streamed cutting against the decode of the whole picture: a BMP or JPEG
// file (the input itself when it starts like one, else a JPEG file with restart
// markers made from a recipe in the input's first bytes and damaged where the rest
// names), read a row of tiles at a time on the number of threads the input chooses,
// must hand the writer exactly the tiles of the whole picture, or raise the whole
// decode's message (after the tiles of the rows above the damage). When the input asks,
// the budget is a byte, so every tile comes in bands of one row, which must be the
// whole picture's rows at their places, each band once, every tile's bands all there.
#include <unistd.h>

#include <algorithm>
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

// What the checking files in bands compare with: one input at a time.
struct BandCheck {
  const PixelBuffer* whole = nullptr;
  int32_t columns = 1;
  int32_t tile_width = 0;
  int32_t tile_height = 0;
};
BandCheck check;

// A tile's file in bands that only checks each band against the whole picture.
class CheckedBands : public FileInBands {
 public:
  CheckedBands(int32_t k, int32_t width, int32_t height) : k_(k), rows_seen_(static_cast<std::size_t>(height), false) {
    if (width != check.tile_width || height != check.tile_height) Fail("tile " + std::to_string(k) + " has another size");
  }
  void WriteBand(const PixelView& band, int32_t first_row) override {
    if (check.whole == nullptr) return;
    for (int32_t y = 0; y < band.height; ++y) {
      const int32_t row = first_row + y;
      if (row < 0 || row >= check.tile_height || rows_seen_[static_cast<std::size_t>(row)]) {
        Fail("tile " + std::to_string(k_) + " gets row " + std::to_string(row) + " again or out of it");
      }
      rows_seen_[static_cast<std::size_t>(row)] = true;
      const uint8_t* expected = check.whole->Row(k_ / check.columns * check.tile_height + row) +
                                3 * static_cast<std::size_t>(k_ % check.columns) * check.tile_width;
      if (std::memcmp(band.Row(y), expected, band.RowBytes()) != 0) Fail("tile " + std::to_string(k_) + " differs");
    }
  }
  void Park() override {}
  void Commit() override {
    if (check.whole != nullptr && std::find(rows_seen_.begin(), rows_seen_.end(), false) != rows_seen_.end()) {
      Fail("tile " + std::to_string(k_) + " committed without all its rows");
    }
  }

 private:
  int32_t k_;
  std::vector<bool> rows_seen_;
};

std::unique_ptr<FileInBands> OpenChecked(const std::string& name, int32_t width, int32_t height) {
  return std::make_unique<CheckedBands>(std::stoi(name), width, height);
}

int64_t NoBytes(int32_t) { return 0; }

const BandedWriting kCheckedInAnyOrder = {OpenChecked, true, NoBytes};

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
    check = BandCheck{whole.get(), cut.columns, tile_width, tile_height};
    if (data[6] & 0x80) {
      cut.budget = 1;
      cut.in_bands = &kCheckedInAnyOrder;
    }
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
