// Reading enhanced metafiles (.emf). The file's headers and the size of every record
// are checked against the file before drawing; damage raises EInvalidGraphic naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/graphics/graphic.h"

namespace mosaic {

// The picture of an enhanced metafile held in memory: checked and converted (through
// libemf2svg) now, drawn by Qt's SVG renderer whenever a part of it is drawn.
std::unique_ptr<TGraphic> LoadEnhancedMetafileGraphic(std::span<const uint8_t> file);

}  // namespace mosaic
