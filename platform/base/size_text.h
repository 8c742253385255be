// The size of a picture as every message of the system gives it: "640 × 480 pixels".
#pragma once

#include <cstdint>
#include <string>

namespace mosaic {

inline std::string PictureSizeText(int64_t width, int64_t height) {
  return std::to_string(width) + " × " + std::to_string(height) + " pixels";
}

}  // namespace mosaic
