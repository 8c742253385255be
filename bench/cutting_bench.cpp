// The cutting with its preview composite, beside decoding a photo of the same size.
//
// BM_DecodeJpeg: decoding a 6000 x 4000 JPEG (quality 90) alone.
// BM_PrepareMosaic: PrepareMosaic cutting that picture 30 x 20 with the pauses switched
//   off (the stand-in application's clock jumps over each), composite and temporary file
//   included; with_list:0 creates the fragment list outside the timing, with_list:1
//   times the result window's whole content as its show handler builds it: the list
//   and the cutting.
// BM_PreviewHandOver: the share of the temporary file alone: a composite-sized bitmap
//   written to a fresh temporary BMP file, loaded back as the preview, and deleted.
// BM_PausedCutting20x20: a 20 x 20 cutting with the real pauses of the Qt event pump;
//   its wall time is the 400 pauses, its CPU time shows the pauses do not spin.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/cutting.h"
#include "core/fragments.h"
#include "core/mosaic_state.h"
#include "core/result_content.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/graphics/picture.h"
#include "platform/system/files.h"
#include "platform/system/qt_application.h"
#include "platform/system/temporary_files.h"
#include "support/fake_application.h"
#include "support/fake_windows.h"

using namespace mosaic;

namespace {

constexpr const char* kExeName = "/usr/local/bin/mosaic";

// A photo-like picture in red, green, blue order: smooth light and colour changes with
// edges and a little grain, the same at every run.
std::vector<uint8_t> PhotoLikePixels(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>(seed >> 28) - 8;
      const int sky = y * 160 / height;
      const int hill = ((x / 7 + y / 5) % 97 < 48) ? 40 : 0;
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(std::clamp(60 + sky + hill + grain, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(90 + (x * 100 / width) - hill / 2 + grain, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(200 - sky + ((x ^ y) & 15) + grain, 0, 255));
    }
  }
  return rgb;
}

struct CompressDeleter {
  void operator()(jpeg_compress_struct* info) const {
    jpeg_destroy_compress(info);
    delete info;
  }
};

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality) {
  jpeg_error_mgr error_manager;
  std::unique_ptr<jpeg_compress_struct, CompressDeleter> info(new jpeg_compress_struct{});
  info->err = jpeg_std_error(&error_manager);
  jpeg_create_compress(info.get());
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(info.get(), &buffer, &size);
  info->image_width = static_cast<JDIMENSION>(width);
  info->image_height = static_cast<JDIMENSION>(height);
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  jpeg_set_defaults(info.get());
  jpeg_set_quality(info.get(), quality, TRUE);
  jpeg_start_compress(info.get(), TRUE);
  while (info->next_scanline < info->image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[static_cast<size_t>(info->next_scanline) * width * 3]);
    jpeg_write_scanlines(info.get(), &row, 1);
  }
  jpeg_finish_compress(info.get());
  std::vector<uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

const std::vector<uint8_t>& PhotoJpeg() {
  static const std::vector<uint8_t> file = EncodeJpeg(PhotoLikePixels(6000, 4000), 6000, 4000, 90);
  return file;
}

MosaicState Grid(int32_t columns, int32_t rows) {
  MosaicState state;
  state.PictureLoaded = 1;
  state.GridColumns = columns;
  state.GridRows = rows;
  state.FragmentCount = columns * rows;
  return state;
}

TPicture PhotoPicture() {
  TPicture picture;
  picture.SetGraphic(std::make_unique<TJPEGImage>(DecodeJpeg(PhotoJpeg())));
  return picture;
}

void BM_DecodeJpeg(benchmark::State& run) {
  const std::vector<uint8_t>& file = PhotoJpeg();
  for (auto _ : run) benchmark::DoNotOptimize(DecodeJpeg(file));
  run.counters["jpeg_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cutting alone (argument 0), or with the creation of the fragment list, through
// the operation the result window's show handler calls (argument 1).
void BM_PrepareMosaic(benchmark::State& run) {
  const bool with_list = run.range(0) == 1;
  const TPicture picture = PhotoPicture();
  const MosaicState state = Grid(30, 20);
  FakeResultWindow result;
  result.Show();  // a cutting goes on while its window is on the screen
  FragmentList& list = result.Fragments();
  for (auto _ : run) {
    // A fresh application each time: the stand-in counts every pause it was asked for.
    FakeApplication app(kExeName);
    if (with_list) {
      BuildResultContent(state, picture, list, result, app);
    } else {
      run.PauseTiming();
      CreateFragments(list, state, picture);
      run.ResumeTiming();
      PrepareMosaic(state, picture, list, result, app);
    }
  }
  if (list.CutCount != 600 || result.Preview().Width() != 6029) run.SkipWithError("the cutting did not finish");
}
BENCHMARK(BM_PrepareMosaic)->ArgName("with_list")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewHandOver(benchmark::State& run) {
  TBitmap composite;
  composite.SetSize(6029, 4019);
  composite.Canvas().FillRect(composite.Canvas().ClipRect());
  TPicture preview;
  for (auto _ : run) {
    const std::string path = CreateTemporaryBmpFile();
    composite.SaveToFile(path);
    preview.LoadFromFile(path);
    DeleteFile(path);
  }
}
BENCHMARK(BM_PreviewHandOver)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PausedCutting20x20(benchmark::State& run) {
  TPicture picture;
  picture.SetGraphic(std::make_unique<TJPEGImage>(DecodeJpeg(EncodeJpeg(PhotoLikePixels(500, 400), 500, 400, 90))));
  const MosaicState state = Grid(20, 20);
  QtApplication app;
  FakeResultWindow result;
  result.Show();
  FragmentList& list = result.Fragments();
  for (auto _ : run) {
    CreateFragments(list, state, picture);
    PrepareMosaic(state, picture, list, result, app);
  }
  if (list.CutCount != 400) run.SkipWithError("the cutting did not finish");
}
BENCHMARK(BM_PausedCutting20x20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qt(argc, argv);  // the event pump of the paused cutting
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
