// The kind of file the tiles are written as, chosen in this one place: its extension,
// for the names, and its writer, for the streamed cutting. This release writes the
// windows' 24-bit BMP files.
#pragma once

#include <string>

#include "core/fragment_names.h"
#include "core/streamed_cutting.h"
#include "platform/formats/bmp/bmp_writer.h"

namespace mosaic {

struct TileFileKind {
  std::string extension;
  TileWriter write;
};

inline TileFileKind BmpTiles() { return {std::string(kBmpExtension), WriteBmp24File}; }

}  // namespace mosaic
