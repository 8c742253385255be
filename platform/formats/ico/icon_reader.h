// Reading icon files (.ico).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/graphics/graphic.h"

namespace mosaic {

// The picture of an icon file held in memory: its largest image, with transparency.
// A damaged directory or image raises EInvalidGraphic saying what is wrong.
std::unique_ptr<TGraphic> LoadIconGraphic(std::span<const uint8_t> file);

}  // namespace mosaic
