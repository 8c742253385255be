// Helpers shared by the icon and metafile tests: sample files on disk, their damaged
// variants, probes of the pixels they render to, and the checks that a damaged file
// or a conversion is refused.
#pragma once

#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/graphics/color.h"
#include "platform/graphics/graphic.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

// Writes `bytes` as `name` in `folder` and returns its path.
std::string WriteSampleFile(const QTemporaryDir& folder, const std::string& name, const std::vector<uint8_t>& bytes);

// The colour and the alpha (255 opaque, 0 transparent) of one pixel.
TColor ColorAt(const PixelBuffer& pixels, int32_t x, int32_t y);
uint8_t AlphaAt(const PixelBuffer& pixels, int32_t x, int32_t y);

// `bytes` after `damage` has been done to them.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, const std::function<void(std::vector<uint8_t>&)>& damage);

// One damaged file of a table of cases.
struct DamageCase {
  const char* name;
  const char* extension;  // of the file's name
  std::function<std::vector<uint8_t>()> file;
  const char* message;  // part of the error's message
};

// Names the case in failure messages.
void PrintTo(const DamageCase& c, std::ostream* os);

// Loading `path` into `picture` raises EInvalidGraphic whose message holds `message`
// and `path`, and the picture keeps the graphic it had.
void ExpectRefusedKeepingPrevious(TPicture& picture, const std::string& path, const std::string& message);

// Assigning `graphic` to a 3 x 2 bitmap raises EConvertError with exactly `message`,
// and the bitmap keeps its size.
void ExpectAssignRefused(const TGraphic& graphic, const char* message);

}  // namespace mosaic
