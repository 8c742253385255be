// A JPEG file with restart markers made from a recipe in a fuzz input's first bytes,
// then damaged at the places the rest of the input names: the fuzzers of the decodes
// in bands start from such files, which random bytes would seldom reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mosaic {

// The recipe takes the first 7 bytes (sampling, width, height, markers, quality,
// seed); each further three bytes overwrite one byte: a position (two bytes, scaled to
// the file) and the value.
std::vector<uint8_t> RecipeFile(const uint8_t* data, size_t size);

// The same without restart markers; the fourth byte chooses Huffman tables made for the
// picture (optimised) instead of the standard ones.
std::vector<uint8_t> RecipeFileWithoutMarkers(const uint8_t* data, size_t size);

}  // namespace mosaic
