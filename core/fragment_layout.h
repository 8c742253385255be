// Which layout a picture's fragments are written in, by the kind they are written in:
// every sample of the picture where the kind's writer keeps them, else as little lost
// as the kind allows. A picture whose transparency the kind cannot keep is laid on a
// background colour only when one is given (mosaic-cut's --background): the choice
// to lose it is the user's.
#pragma once

#include <optional>
#include <vector>

#include "platform/formats/kinds.h"
#include "platform/graphics/pixel_layout.h"

namespace mosaic {

// The layout `kind`'s writer is given the fragments of a picture in `picture` in: the
// picture's own when the writer holds it; else its 8-bit layout (16-bit samples
// rounded as libpng's scaling does) when the writer holds that; else kBgr8 (grey
// repeated, palette expanded, transparency laid on a background). Empty when the
// writer holds none of them, or the kind has none.
std::optional<PixelLayout> FragmentLayoutOf(const PictureKind& kind, const PixelLayout& picture);

// True when fragments in `layout` lose the transparency of a picture in `picture`.
bool DropsTransparency(const PixelLayout& picture, const PixelLayout& layout);

// The kinds, in the table's order, whose fragments keep the transparency of a picture
// in `picture`, a layout with alpha (FragmentLayoutOf with alpha too).
std::vector<const PictureKind*> KindsKeepingTransparency(const PixelLayout& picture);

}  // namespace mosaic
