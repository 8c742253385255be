// Fuzzes the decode in bands of JPEG files without restart markers against the decode in
// one piece: a JPEG file (the input itself when it starts like one, else a file without
// markers made from a recipe in the input's first bytes and then damaged at the places
// the rest of the input names) must give the same bytes, or the same error message, on
// 1 thread and on the number of threads the input chooses; and each band of the
// streamed rows that decodes on its own, from the pre-scan on several threads, must
// give the rows of the one-piece decode. The pre-scan splits even small data across
// threads here, so that its guesses meet damage too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/recipe_file.h"
#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_bands.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "platform/formats/jpeg/jpeg_entropy_scan.h"
#include "platform/formats/jpeg/jpeg_session.h"

using namespace mosaic;

namespace {

struct Outcome {
  std::shared_ptr<PixelBuffer> pixels;
  std::string error;
};

Outcome Decode(std::span<const uint8_t> file, int threads) {
  try {
    return Outcome{DecodeJpeg(file, threads), ""};
  } catch (const EInvalidGraphic& error) {
    return Outcome{nullptr, error.what()};
  }
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "jpeg entropy scan fuzzer: %s\n", what.c_str());
  std::abort();
}

JpegChunkAt InMemory(std::span<const uint8_t> file) {
  return [file](std::size_t offset) { return offset < file.size() ? file.subspan(offset) : std::span<const uint8_t>(); };
}

// Bands of the streamed rows, from the pre-scan on `threads` threads, against `whole`.
void CheckStreamedBands(std::span<const uint8_t> file, const PixelBuffer& whole, int threads) {
  JpegSession session;
  if (!CreateSession(session) || !ReadFileHeader(session, file)) Fail("the header of a decoded file fails");
  const auto data_start = static_cast<std::size_t>(session.cinfo.src->next_input_byte - file.data());
  const std::span<const uint8_t> head = file.first(data_start);
  const std::optional<JpegBandLayout> layout =
      JpegBandLayout::Of(session.cinfo, head, [file] { return InMemory(file); }, file.size(), threads);
  if (!layout) return;
  const int32_t height = whole.height;
  const int32_t edges[][2] = {{height / 3, height / 2}, {height / 2 + 1, height}, {height - 1, height}};
  for (const auto& edge : edges) {
    if (edge[0] >= edge[1] || edge[0] < 0) continue;
    std::vector<uint8_t> rows(whole.Stride() * static_cast<std::size_t>(edge[1] - edge[0]));
    if (!DecodeJpegBand(head, InMemory(file), layout->BandFor(edge[0], edge[1]), edge[1] == height,
                        RowDestination{rows.data(), whole.Stride()})) {
      continue;  // the streamed rows then decode the file in one piece
    }
    for (int32_t y = edge[0]; y < edge[1]; ++y) {
      if (std::memcmp(rows.data() + static_cast<std::size_t>(y - edge[0]) * whole.Stride(), whole.Row(y),
                      whole.Stride()) != 0) {
        Fail("streamed band rows differ from row " + std::to_string(y));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const bool jpeg = data[0] == 0xFF && data[1] == 0xD8;
  const std::vector<uint8_t> file = jpeg ? std::vector<uint8_t>(data, data + size) : RecipeFileWithoutMarkers(data, size);
  const int threads = 2 + data[6] % 15;
  // Small stretches for the pre-scan on several threads, from guesses that keep every
  // state or walk each stretch again, or the usual ones (small files: one thread).
  const int split = static_cast<int>(size % 3);
  JpegEntropyScan::SetLimitsForTesting(split == 2 ? 1 : 0, split == 0 ? 0 : 2048);
  const Outcome whole = Decode(file, 1);
  const Outcome banded = Decode(file, threads);
  if (banded.error != whole.error) Fail("errors differ: \"" + banded.error + "\" and \"" + whole.error + "\"");
  if ((banded.pixels == nullptr) != (whole.pixels == nullptr)) Fail("only one decode gave a picture");
  if (whole.pixels == nullptr) return 0;
  if (banded.pixels->width != whole.pixels->width || banded.pixels->height != whole.pixels->height ||
      std::memcmp(banded.pixels->data.get(), whole.pixels->data.get(), whole.pixels->ByteCount()) != 0) {
    Fail("pixels differ on " + std::to_string(threads) + " threads");
  }
  CheckStreamedBands(file, *whole.pixels, threads);
  return 0;
}
