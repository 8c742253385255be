// The rows a picture's fragments are written from, in a layout their kind's writer
// keeps: the picture's own, or converted (core/fragment_layout.h); a picture whose
// transparency the kind would lose is refused unless a colour to lay it on is given
// (--background), before anything is written.
#pragma once

#include <memory>
#include <optional>

#include "platform/formats/kinds.h"
#include "platform/formats/row_source.h"
#include "platform/graphics/color.h"

namespace mosaic {

// Null when `kind`'s writer keeps `picture`'s layout: the picture's rows are written as
// they are. Else rows over `picture` (which outlives them) in the layout the writer
// takes, transparency laid on `background`. Raises EConvertError "BMP fragments keep no
// transparency: ... (--format png)" (the kinds that keep it, from the table) for a
// picture with transparency the layout drops and no background.
std::unique_ptr<RowSource> FragmentRows(RowSource& picture, const PictureKind& kind,
                                        const std::optional<TColor>& background);

}  // namespace mosaic
