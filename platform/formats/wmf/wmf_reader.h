// Reading Windows metafiles (.wmf), with or without the placeable header. The file's
// headers and the size of every record are checked against the file before drawing;
// damage raises EInvalidGraphic naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/graphics/graphic.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

// The drawing of a Windows metafile, played record by record onto a QPainter.
std::shared_ptr<PixelBuffer> RenderWindowsMetafile(std::span<const uint8_t> file);

// The picture of a Windows metafile held in memory.
std::unique_ptr<TGraphic> LoadMetafileGraphic(std::span<const uint8_t> file);

}  // namespace mosaic
