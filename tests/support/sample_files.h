// Helpers shared by the icon and metafile tests: sample files on disk and probes of
// the pixels they render to.
#pragma once

#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

#include "color.h"
#include "pixel_buffer.h"

// Writes `bytes` as `name` in `folder` and returns its path.
std::string WriteSampleFile(const QTemporaryDir& folder, const std::string& name, const std::vector<uint8_t>& bytes);

// The colour and the alpha (255 opaque, 0 transparent) of one pixel.
TColor ColorAt(const PixelBuffer& pixels, int32_t x, int32_t y);
uint8_t AlphaAt(const PixelBuffer& pixels, int32_t x, int32_t y);
