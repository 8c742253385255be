// Reading Windows metafiles (.wmf), with or without the placeable header. The file's
// headers and the size of every record are checked against the file before drawing;
// damage raises EInvalidGraphic naming it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/graphics/graphic.h"

namespace mosaic {

// The picture of a Windows metafile held in memory: checked in full now, its records
// played onto a QPainter whenever a part of it is drawn.
std::unique_ptr<TGraphic> LoadMetafileGraphic(std::span<const uint8_t> file);

}  // namespace mosaic
