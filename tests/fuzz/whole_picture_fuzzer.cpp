// Fuzzes a reader of a kind decoded whole (FUZZ_KIND: "webp", "gif" or "heif"), through
// its row in the table of kinds as mosaic-cut opens it: the input as a file, its rows
// read top-down in bands and then again bottom-up on another source, under a memory
// budget of 256 MB (a larger declared picture must be refused, before it is decoded).
// A file must be refused with one of the reader's errors or give the same rows both
// ways, a palette picture only indices inside its palette.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/kinds.h"
#include "platform/system/file_reader.h"
#include "support/codec_leak_suppressions.h"
#include "support/memory_budget.h"

using namespace mosaic;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s reader fuzzer: %s\n", FUZZ_KIND, what.c_str());
  std::abort();
}

const std::string& InputPath() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/fuzz-" FUZZ_KIND "-" + std::to_string(getpid());
  }();
  return path;
}

void WriteInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) Fail("cannot write input");
}

std::unique_ptr<RowSource> Open() {
  const PictureKind* kind = KindNamed(FUZZ_KIND);
  return kind->open_rows(std::make_unique<FileReader>(InputPath(), StreamReading::kInOrder));
}

// Every row, read in bands of `band` rows from the top, or from the bottom.
std::vector<uint8_t> Rows(RowSource& source, int32_t band, bool bottom_up) {
  const std::size_t stride = source.Stride();
  std::vector<uint8_t> rows(stride * static_cast<std::size_t>(source.Height()));
  const int32_t bands = (source.Height() + band - 1) / band;
  for (int32_t i = 0; i < bands; ++i) {
    const int32_t b = bottom_up ? bands - 1 - i : i;
    const int32_t first = b * band;
    source.Read(first, std::min(first + band, source.Height()), rows.data() + stride * static_cast<std::size_t>(first),
                stride);
  }
  return rows;
}

void CheckIndices(const RowSource& source, const std::vector<uint8_t>& rows) {
  const PixelLayout& layout = source.Layout();
  if (layout.channels != PixelChannels::kPalette) return;
  if (layout.palette == nullptr || layout.palette->empty() || layout.palette->size() > 256) Fail("bad palette");
  const std::size_t width = static_cast<std::size_t>(source.Width());
  for (std::size_t y = 0; y < static_cast<std::size_t>(source.Height()); ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      if (rows[y * source.Stride() + x] >= layout.palette->size()) Fail("index past the palette");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScopedMemoryBudget budget(int64_t{256} << 20);
  WriteInput(data, size);
  std::vector<uint8_t> top_down;
  std::string first_error;
  try {
    const auto source = Open();
    if (source->Width() <= 0 || source->Height() <= 0) Fail("a picture with a side of 0");
    top_down = Rows(*source, 1 + static_cast<int32_t>(size % 13), false);
    CheckIndices(*source, top_down);
  } catch (const Exception& error) {
    first_error = error.what();
  }
  try {
    const auto again = Open();
    const std::vector<uint8_t> bottom_up = Rows(*again, 5, true);
    if (!first_error.empty()) Fail("refused once (" + first_error + "), read the second time");
    if (bottom_up != top_down) Fail("rows differ between two reads");
  } catch (const Exception& error) {
    if (first_error.empty()) Fail(std::string("read once, refused the second time: ") + error.what());
  }
  unlink(InputPath().c_str());
  return 0;
}
