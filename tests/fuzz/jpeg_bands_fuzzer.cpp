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

#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "support/jpeg_writer.h"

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

// A file with markers from the first bytes; each further three bytes overwrite one
// byte: a position (two bytes, scaled to the file) and the value.
std::vector<uint8_t> RecipeFile(const uint8_t* data, size_t size) {
  const auto at = [&](size_t i) -> unsigned { return i < size ? data[i] : 0u; };
  JpegRecipe recipe;
  constexpr int kSamplings[][3] = {{3, 2, 2}, {3, 2, 1}, {3, 1, 2}, {3, 1, 1}, {3, 4, 1}, {1, 1, 1}, {4, 1, 1}};
  const int* sampling = kSamplings[at(0) % 7];
  recipe.components = sampling[0];
  recipe.luma_h = sampling[1];
  recipe.luma_v = sampling[2];
  recipe.width = 1 + static_cast<int>(at(1) % 160);
  recipe.height = 128 + static_cast<int>(at(2) * 4);
  if (at(3) % 2 == 0) {
    recipe.restart_rows = 1 + static_cast<int>(at(3) / 2 % 4);
  } else {
    recipe.restart_mcus = 1 + static_cast<int>(at(3) / 2 % 40);
  }
  recipe.quality = 30 + static_cast<int>(at(4) % 70);
  recipe.seed = at(5);
  std::vector<uint8_t> file = EncodeJpeg(recipe);
  for (size_t i = 7; i + 2 < size; i += 3) {
    const size_t position = (size_t{data[i]} << 8 | data[i + 1]) * file.size() / 65536;
    if (position >= 2) file[position] = data[i + 2];
  }
  return file;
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
