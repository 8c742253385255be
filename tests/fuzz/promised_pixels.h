// How many pixels a picture file's headers promise, read cheaply before decoding, so
// that the fuzz targets can pass over inputs whose honest decoding would need more
// memory than a fuzzing run has (as libjpeg-turbo's own fuzzers skip pictures over a
// megapixel). The estimate errs on the high side: every header that could set the
// size counts, the largest wins.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mosaic {

// The largest pixel count any size field of the file promises, for the picture kind
// named by `extension` ("bmp", "jpg", "ico"); 0 when none is readable, and for
// metafiles ("emf", "wmf"), which hold no pixels until a part of them is drawn.
int64_t PromisedPixels(std::string_view extension, std::span<const uint8_t> file);

}  // namespace mosaic
