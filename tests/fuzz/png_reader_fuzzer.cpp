// Fuzzes the PNG reader as mosaic-cut uses it: the input as a file, its rows read
// top-down in bands of a height the input's last byte chooses, under a memory budget of
// 256 MB (so an interlaced picture past it is refused, not decoded). Every input must be
// read to its end or refused with one of the platform's errors, with no fault, leak or
// read out of bounds; a picture that is read holds every row at the size its layout says.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/png/png_reader.h"
#include "platform/memory/available_memory.h"
#include "platform/system/file_reader.h"

using namespace mosaic;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "PNG reader fuzzer: %s\n", what.c_str());
  std::abort();
}

// The file each input is written to, one process at a time.
const std::string& InputPath() {
  static const std::string path = "/tmp/mosaic-fuzz-png-" + std::to_string(getpid()) + ".png";
  return path;
}

void WriteInput(const uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) Fail("cannot write input");
}

void ReadEveryRow(int32_t band_height) {
  const std::unique_ptr<RowSource> source =
      OpenPngRows(std::make_unique<FileReader>(InputPath(), StreamReading::kInOrder));
  const std::size_t row = static_cast<std::size_t>(source->Width()) * source->Layout().BytesPerPixel();
  if (row == 0 || source->Height() < 1) Fail("a picture without pixels was opened");
  if (source->Layout().channels == PixelChannels::kPalette &&
      (source->Layout().palette == nullptr || source->Layout().palette->empty())) {
    Fail("a palette picture without a palette");
  }
  std::vector<uint8_t> band(row * static_cast<std::size_t>(band_height));
  for (int32_t first = 0; first < source->Height(); first += band_height) {
    source->Read(first, std::min(first + band_height, source->Height()), band.data(), row);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetAvailableMemorySource([] { return std::optional<int64_t>(int64_t{256} << 20); });
  std::atexit([] { unlink(InputPath().c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  WriteInput(data, size);
  const int32_t band_height = size > 0 ? 1 + data[size - 1] % 16 : 1;
  try {
    ReadEveryRow(band_height);
  } catch (const Exception&) {
    // A refusal with the platform's message is the other good outcome.
  }
  return 0;
}
