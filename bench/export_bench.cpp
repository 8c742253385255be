// Writing 600 fragments of 200 x 200 with SaveFragments, beside writing the same bytes
// with one plain write() per file (the floor for any exporter that makes 600 files).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/fragment_export.h"
#include "core/fragments.h"
#include "core/mosaic_state.h"
#include "platform/base/integer_text.h"
#include "platform/graphics/bitmap.h"
#include "support/bmp_bytes.h"
#include "support/fake_application.h"
#include "support/fake_windows.h"

using namespace mosaic;

namespace {

// Times SaveFragments against a bare loop of open, write and close over the same kind of tiles.
// Each benchmark prepares its folder and its 600 fragments before the timed loop, and the plain
// one also encodes its files there, so its figure holds no encoding. Both count one item per
// fragment, which makes their rates directly comparable.
constexpr int32_t kColumns = 30;
constexpr int32_t kRows = 20;
constexpr int32_t kTile = 200;

// A folder for the executable under $TMPDIR (else /tmp), removed at the end.
class BenchFolder {
 public:
  BenchFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the pattern would name a folder directly under
    // the root.
    std::string pattern = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") +
                          "/mosaic-export-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so the string holds the real folder name only after this
    // call.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~BenchFolder() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// 600 cut fragments, each with its own pixels.
FragmentList Fragments() {
  FragmentList list;
  for (int32_t k = 0; k < kColumns * kRows; ++k) {
    auto tile = std::make_unique<TBitmap>();
    tile->SetPixelFormat(TPixelFormat::pf24bit);
    tile->SetSize(kTile, kTile);
    PixelBuffer& pixels = tile->MutablePixels();
    for (int32_t y = 0; y < kTile; ++y) {
      uint8_t* row = pixels.Row(y);
      // The cast keeps the low 8 bits: i = 50, y = 2, k = 1 gives 357, stored as 101.
      for (size_t i = 0; i < pixels.Stride(); ++i) row[i] = static_cast<uint8_t>(i * 7 + y * 3 + k);
    }
    list.Fragments.push_back(std::move(tile));
  }
  list.TileWidth = kTile;
  list.TileHeight = kTile;
  // Set by hand, as no cutting runs here to count the tiles.
  list.CutCount = kColumns * kRows;
  return list;
}

MosaicState Grid() {
  MosaicState state;
  state.GridColumns = kColumns;
  state.GridRows = kRows;
  state.FragmentCount = kColumns * kRows;
  return state;
}

void BM_SaveFragments(benchmark::State& run) {
  const BenchFolder folder;
  const FakeApplication app(folder.Path() + "/mosaic");
  const FragmentList list = Fragments();
  const MosaicState state = Grid();
  FakeResultWindow result;
  for (auto _ : run) SaveFragments(state, list, result, app);
  run.SetItemsProcessed(run.iterations() * state.FragmentCount);
}
// Wall time is reported because time spent blocked on the disk is not CPU time.
BENCHMARK(BM_SaveFragments)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainWrite(benchmark::State& run) {
  const BenchFolder folder;
  const std::string moz = folder.Path() + "/Moz/";
  std::filesystem::create_directory(moz);
  const FragmentList list = Fragments();
  std::vector<std::vector<uint8_t>> files;
  for (const auto& fragment : list.Fragments) files.push_back(EncodeBmp24(*fragment->Image()));
  for (auto _ : run) {
    for (size_t k = 0; k < files.size(); ++k) {
      // Names count from 1, so k = 0 goes to 1.bmp; later iterations truncate and rewrite the same
      // files.
      const std::string path = moz + IntToStr(static_cast<int64_t>(k) + 1) + ".bmp";
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // A short write counts as a failure too, and a failed open skips the write.
      if (fd < 0 || write(fd, files[k].data(), files[k].size()) != static_cast<ssize_t>(files[k].size())) {
        run.SkipWithError("cannot write");
      }
      if (fd >= 0) close(fd);
    }
  }
  run.SetItemsProcessed(run.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
