// Second decoders to hold the platform's loaders against in the fuzz targets: where
// both read a file, the pixels must be the same.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mosaic {

struct ReferencePicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // rows top-down, red, green, blue
};

// libjpeg read directly, every warning taken as a refusal, CMYK turned into RGB as
// djpeg does (inverted Adobe CMYK: round(c * k / 255)). Nothing for other kinds, and
// nothing when it refuses the file.
std::optional<ReferencePicture> ReferenceDecode(std::string_view extension, std::span<const uint8_t> file);

}  // namespace mosaic
