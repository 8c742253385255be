// The raster work of the cutting, measured against the memory bandwidth it is bound
// by: a 6000 x 4000 (24-megapixel) picture cut into 600 tiles of 200 x 200, each
// copied into a tile buffer and then handed to its fragment, beside one plain memcpy
// of the same bytes; and writing 200 x 200 tiles as BMP files beside encoding alone.
//
//   canvas_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "support/bmp_bytes.h"

using namespace mosaic;

namespace {

constexpr int32_t kPictureWidth = 6000, kPictureHeight = 4000, kTile = 200;
constexpr int32_t kColumns = kPictureWidth / kTile, kRows = kPictureHeight / kTile;
constexpr int64_t kPictureBytes = int64_t{kPictureWidth} * kPictureHeight * 3;

std::unique_ptr<TBitmap> Picture() {
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(kPictureWidth, kPictureHeight);
  PixelBuffer& pixels = picture->MutablePixels();
  for (std::size_t i = 0; i < pixels.ByteCount(); ++i) pixels.data[i] = static_cast<uint8_t>(i * 7);
  return picture;
}

// What the cutting does per tile: copy into the tile buffer, share it with the
// fragment, then write one pixel so that the fragment takes its own copy. With the
// argument 1 the tile buffer is cleared before each copy instead, as the cutting loop
// does: the fill is where the buffer, still shared with the previous fragment, takes
// new pixels.
void BM_CutIntoTiles(benchmark::State& state) {
  const bool clear_buffer = state.range(0) == 1;
  const auto picture = Picture();
  TBitmap tile;
  tile.SetSize(kTile, kTile);
  std::vector<TBitmap> fragments(kColumns * kRows);
  for (auto _ : state) {
    for (int32_t k = 0; k < kColumns * kRows; ++k) {
      const int32_t left = (k % kColumns) * kTile, top = (k / kColumns) * kTile;
      if (clear_buffer) tile.Canvas().FillRect(tile.Canvas().ClipRect());
      tile.Canvas().CopyRect({0, 0, kTile, kTile}, picture->Canvas(), {left, top, left + kTile, top + kTile});
      fragments[k].Assign(tile);
      if (!clear_buffer) fragments[k].Canvas().SetPixel(0, 0, clWhite);
    }
    benchmark::DoNotOptimize(fragments.back().Image().get());
  }
  state.SetBytesProcessed(state.iterations() * kPictureBytes);
}
BENCHMARK(BM_CutIntoTiles)->ArgName("clear_buffer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: the picture's bytes copied once with memcpy (the cutting copies each
// byte twice, into the tile buffer and into the fragment).
void BM_MemcpyPicture(benchmark::State& state) {
  const auto picture = Picture();
  std::unique_ptr<uint8_t[]> copy(new uint8_t[kPictureBytes]);
  std::memset(copy.get(), 1, kPictureBytes);  // fault the pages in before timing
  for (auto _ : state) {
    std::memcpy(copy.get(), picture->Image()->data.get(), kPictureBytes);
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPictureBytes);
}
BENCHMARK(BM_MemcpyPicture)->Unit(benchmark::kMillisecond);

std::unique_ptr<TBitmap> Tile() {
  auto tile = std::make_unique<TBitmap>();
  tile->SetSize(kTile, kTile);
  tile->Canvas().CopyRect({0, 0, kTile, kTile}, Picture()->Canvas(), {0, 0, kTile, kTile});
  return tile;
}

void BM_EncodeTile(benchmark::State& state) {
  const auto tile = Tile();
  for (auto _ : state) benchmark::DoNotOptimize(EncodeBmp24(*tile->Image()).data());
  state.SetBytesProcessed(state.iterations() * kTile * kTile * 3);
}
BENCHMARK(BM_EncodeTile);

// SaveToFile into a fresh folder under /tmp, cycling through 600 file names as an
// export does.
void BM_SaveTileToFile(benchmark::State& state) {
  const auto tile = Tile();
  std::string folder = "/tmp/canvas-bench-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("cannot create a folder under /tmp");
    return;
  }
  int64_t n = 0;
  for (auto _ : state) tile->SaveToFile(folder + "/" + std::to_string(n++ % (kColumns * kRows) + 1) + ".bmp");
  state.SetBytesProcessed(state.iterations() * kTile * kTile * 3);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveTileToFile);

}  // namespace

BENCHMARK_MAIN();
