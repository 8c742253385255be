// The fragment list: one picture per grid cell, row by row from the top left, with the
// size of one fragment. It belongs to the result window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/bitmap.h"

namespace mosaic {

struct MosaicState;
class TPicture;

struct FragmentList {
  std::vector<std::unique_ptr<TBitmap>> Fragments;
  int32_t TileWidth = 0;
  int32_t TileHeight = 0;
  int32_t CutCount = 0;  // entries filled by the last cutting, counted from the front
  bool Cutting = false;  // true while PrepareMosaic runs
};

// Releases the earlier pictures, then makes FragmentCount blank (white) pictures, sized
// as the new tiles where the picture and grid give that size, else 0 x 0.
void CreateFragments(FragmentList& list, const MosaicState& state, const TPicture& picture);

// Releases every picture and empties the list; releasing an empty list does nothing.
void ReleaseFragments(FragmentList& list);

}  // namespace mosaic
