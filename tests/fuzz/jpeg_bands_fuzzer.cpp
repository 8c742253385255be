// Fuzzes the decode in bands against the decode in one piece: a JPEG file (the input
// itself when it starts like one, else a file with restart markers made from a recipe
// in the input's first bytes and then damaged at the places the rest of the input
// names) must give the same bytes, or the same error message, on 1 thread and on the
// number of threads the input chooses.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/recipe_file.h"
#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_decoder.h"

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
  std::fprintf(stderr, "jpeg bands fuzzer: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const bool jpeg = data[0] == 0xFF && data[1] == 0xD8;
  const std::vector<uint8_t> file = jpeg ? std::vector<uint8_t>(data, data + size) : RecipeFile(data, size);
  const int threads = 2 + data[6] % 15;
  const Outcome whole = Decode(file, 1);
  const Outcome banded = Decode(file, threads);
  if (banded.error != whole.error) Fail("errors differ: \"" + banded.error + "\" and \"" + whole.error + "\"");
  if ((banded.pixels == nullptr) != (whole.pixels == nullptr)) Fail("only one decode gave a picture");
  if (whole.pixels == nullptr) return 0;
  if (banded.pixels->width != whole.pixels->width || banded.pixels->height != whole.pixels->height ||
      std::memcmp(banded.pixels->data.get(), whole.pixels->data.get(), whole.pixels->ByteCount()) != 0) {
    Fail("pixels differ on " + std::to_string(threads) + " threads");
  }
  return 0;
}
