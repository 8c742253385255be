/*
 * Builds a JPEG in two steps: leading bytes set the encoder's recipe, then later triples overwrite
 * bytes of the encoded result. Both entry points share one builder and differ only in how it uses
 * the fourth byte.
 */
#include "fuzz/recipe_file.h"

#include "support/jpeg_writer.h"

namespace mosaic {

namespace {

std::vector<uint8_t> FileOf(const uint8_t* data, size_t size, bool markers) {
  // Bytes past the end read as 0, so a short or empty input still gives a full recipe.
  const auto at = [&](size_t i) -> unsigned { return i < size ? data[i] : 0u; };
  JpegRecipe recipe;
  constexpr int kSamplings[][3] = {{3, 2, 2}, {3, 2, 1}, {3, 1, 2}, {3, 1, 1}, {3, 4, 1}, {1, 1, 1}, {4, 1, 1}};
  const int* sampling = kSamplings[at(0) % 7];
  recipe.components = sampling[0];
  recipe.luma_h = sampling[1];
  recipe.luma_v = sampling[2];
  recipe.width = 1 + static_cast<int>(at(1) % 160);
  recipe.height = 128 + static_cast<int>(at(2) * 4);
  if (!markers) {
    recipe.optimize = at(3) % 2 == 1;
  } else if (at(3) % 2 == 0) {
    // The low bit chose the unit, so the halved byte gives the count: 6 means 1 + 3 % 4 = 4 rows.
    recipe.restart_rows = 1 + static_cast<int>(at(3) / 2 % 4);
  } else {
    recipe.restart_mcus = 1 + static_cast<int>(at(3) / 2 % 40);
  }
  recipe.quality = 30 + static_cast<int>(at(4) % 70);
  recipe.seed = at(5);
  std::vector<uint8_t> file = EncodeJpeg(recipe);
  for (size_t i = 7; i + 2 < size; i += 3) {
    // Stays below the file's size, since the two bytes reach at most 65535: 0x8000 in 1000 bytes
    // gives 500.
    const size_t position = (size_t{data[i]} << 8 | data[i + 1]) * file.size() / 65536;
    // The first two bytes, JPEG's start marker, are never overwritten.
    if (position >= 2) file[position] = data[i + 2];
  }
  return file;
}

}  // namespace

std::vector<uint8_t> RecipeFile(const uint8_t* data, size_t size) { return FileOf(data, size, true); }

std::vector<uint8_t> RecipeFileWithoutMarkers(const uint8_t* data, size_t size) { return FileOf(data, size, false); }

}  // namespace mosaic
