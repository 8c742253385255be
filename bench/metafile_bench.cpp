// Metafiles framed 20000 x 20000 pixels (1.6 GB as pixels) of a few hundred bytes:
// opening one (checking its records, converting an enhanced one), drawing the part a
// full-HD screen shows of it, and drawing a tile of the main window's cache. Each is
// drawn only where it is seen, so these cost what the records and the part cost,
// never what the frame would.
//
// Accepting a grid for one ("принять") makes the blank fragments and is then refused
// (a metafile cannot be cut): the blanks cost nothing until drawn on.
//
//   metafile_bench [--benchmark_filter=...]
//   /usr/bin/time -v metafile_bench --benchmark_filter=Open   (peak memory: "Maximum resident set size")
//   /usr/bin/time -v metafile_bench --benchmark_filter=Accept
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/formats/emf/emf_reader.h"
#include "platform/formats/wmf/wmf_reader.h"
#include "platform/graphics/metafile.h"
#include "support/metafile_writer.h"
#include "support/mosaic_rig.h"

using namespace mosaic;

namespace {

constexpr int32_t kSide = 20000;

// A red rectangle over the whole frame and a blue one near its far corner; range(0)
// chooses an enhanced metafile (1) or a Windows one (0).
std::vector<uint8_t> HugeFrame(bool enhanced) {
  const TRect whole{0, 0, kSide, kSide}, corner{19000, 19000, 19500, 19500};
  if (enhanced) {
    EmfWriter writer(whole);
    writer.FillRectangle(whole, RGB(200, 30, 60));
    writer.FillRectangle(corner, RGB(10, 90, 250));
    return writer.Finish();
  }
  WmfWriter writer(true, whole, 96);
  writer.FillRectangle(whole, RGB(200, 30, 60));
  writer.FillRectangle(corner, RGB(10, 90, 250));
  return writer.Finish();
}

std::unique_ptr<TGraphic> Load(bool enhanced, const std::vector<uint8_t>& file) {
  return enhanced ? LoadEnhancedMetafileGraphic(file) : LoadMetafileGraphic(file);
}

void BM_OpenHugeMetafile(benchmark::State& state) {
  const bool enhanced = state.range(0) == 1;
  const std::vector<uint8_t> file = HugeFrame(enhanced);
  for (auto _ : state) benchmark::DoNotOptimize(Load(enhanced, file).get());
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_OpenHugeMetafile)->ArgName("enhanced")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// range(1): the side of the square part drawn (256: one tile of the main window), or 0
// for a full-HD screen of 1920 x 1080.
void BM_DrawPartOfHugeMetafile(benchmark::State& state) {
  const bool enhanced = state.range(0) == 1;
  const auto graphic = Load(enhanced, HugeFrame(enhanced));
  const auto& metafile = dynamic_cast<const TMetafile&>(*graphic);
  const int32_t width = state.range(1) == 0 ? 1920 : static_cast<int32_t>(state.range(1));
  const int32_t height = state.range(1) == 0 ? 1080 : static_cast<int32_t>(state.range(1));
  const TRect part{18500, 18500, 18500 + width, 18500 + height};
  for (auto _ : state) benchmark::DoNotOptimize(metafile.ImagePart(part).get());
  state.SetItemsProcessed(state.iterations() * int64_t{width} * height);
}
BENCHMARK(BM_DrawPartOfHugeMetafile)
    ->ArgNames({"enhanced", "side"})
    ->ArgsProduct({{0, 1}, {256, 0}})
    ->Unit(benchmark::kMillisecond);

// "принять" with a 2 x 2 grid on the opened metafile: blanks of 10000 x 10000 pixels
// (300 MB each as pixels), then the conversion error.
void BM_AcceptHugeMetafile(benchmark::State& state) {
  const bool enhanced = state.range(0) == 1;
  const std::vector<uint8_t> file = HugeFrame(enhanced);
  MosaicRig rig("/nonexistent/mosaic");
  rig.Open(Load(enhanced, file));
  for (auto _ : state) {
    const std::size_t errors = rig.result.ShowErrors().size();
    rig.Accept("2", "2");
    if (rig.result.ShowErrors().size() != errors + 1) state.SkipWithError("the metafile was not refused");
  }
}
BENCHMARK(BM_AcceptHugeMetafile)->ArgName("enhanced")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
