// Reading enhanced metafiles (.emf). The file's headers and the size of every record
// are checked against the file before drawing; damage raises EInvalidGraphic naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/graphics/graphic.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

// The drawing of an enhanced metafile, through libemf2svg and Qt's SVG renderer.
std::shared_ptr<PixelBuffer> RenderEnhancedMetafile(std::span<const uint8_t> file);

// The picture of an enhanced metafile held in memory.
std::unique_ptr<TGraphic> LoadEnhancedMetafileGraphic(std::span<const uint8_t> file);

}  // namespace mosaic
