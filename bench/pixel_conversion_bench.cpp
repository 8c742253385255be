// Converting a 24-megapixel picture's rows between layouts, a row at a time as the
// streamed cutting does (platform/graphics/pixel_conversion.h), beside copying the
// same bytes: what a fragment kind that cannot hold a picture's layout costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/graphics/pixel_conversion.h"

namespace {

using namespace mosaic;

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// Wraps modulo 256: byte 7 is 917 + 1 = 918, stored as 150. The i / 7 term keeps the row from
// simply repeating every 256 bytes, and the content is the same at every run.
std::vector<uint8_t> Row(std::size_t bytes) {
  std::vector<uint8_t> row(bytes);
  for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(i * 131 + i / 7);
  return row;
}

// One source row is converted kHeight times into one output row, so the working set is two rows,
// not a whole picture, and the time is mostly conversion rather than memory traffic.
void Convert(benchmark::State& state, PixelLayout from, PixelLayout to) {
  const std::vector<uint8_t> row = Row(static_cast<std::size_t>(kWidth) * from.BytesPerPixel());
  std::vector<uint8_t> out(static_cast<std::size_t>(kWidth) * to.BytesPerPixel());
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; ++y) {
      // White is passed for every pair of layouts, including those whose source has no alpha.
      ConvertRow(from, to, row.data(), kWidth, out.data(), clWhite);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Counts source bytes only, so rates of layouts with different pixel sizes are not directly
  // comparable; compare the times instead.
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * static_cast<int64_t>(from.BytesPerPixel()));
}

// The baseline moves 4 bytes a pixel, as an 8-bit RGBA source has: 6000 x 4000 x 4 = 96 MB an
// iteration.
void Copy(benchmark::State& state) {
  const std::vector<uint8_t> row = Row(static_cast<std::size_t>(kWidth) * 4);
  std::vector<uint8_t> out(row.size());
  for (auto _ : state) {
    for (int32_t y = 0; y < kHeight; ++y) {
      std::memcpy(out.data(), row.data(), row.size());
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 4);
}

const PixelLayout kRgba8{PixelChannels::kRgba, 8, nullptr};
const PixelLayout kRgba16{PixelChannels::kRgba, 16, nullptr};
const PixelLayout kGrey16{PixelChannels::kGrey, 16, nullptr};
const PixelLayout kRgb16{PixelChannels::kRgb, 16, nullptr};

}  // namespace

BENCHMARK(Copy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, Rgba8ToBgr8OnWhite, kRgba8, kBgr8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, Rgba16ToBgr8OnWhite, kRgba16, kBgr8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, Grey16ToBgr8, kGrey16, kBgr8)->Unit(benchmark::kMillisecond);
// The layouts are evaluated inside the registered function, before its timed loop.
BENCHMARK_CAPTURE(Convert, Rgb16ToRgb8, kRgb16, EightBitOf(kRgb16))->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
