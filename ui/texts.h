// The texts the windows compose or show besides their designed ones, byte for byte
// (UTF-8). The captions, titles and buttons are in the windows' .ui forms; the texts of
// the mosaic operations are in core/texts.h.
#pragma once

#include <string_view>

namespace mosaic {

// The main window's labels of the opened picture's size: "ширина: 500 pixel".
inline constexpr std::string_view kWidthLabel = "ширина: ";
inline constexpr std::string_view kHeightLabel = "высота: ";
inline constexpr std::string_view kPixelUnit = " pixel";

// A drop that is not exactly one picture file.
inline constexpr std::string_view kDropRefusedMessage = "Cannot open the dropped items: drop one picture file";

// The name of the open dialog's first file-type entry, which takes every kind the
// loader opens; the other entries are named in the table of kinds
// (platform/formats/kinds.h).
inline constexpr std::string_view kAllPicturesFilter = "All";

// The cutting's progress bar: fragments done / all fragments.
inline constexpr std::string_view kProgressFormat = "%v / %m";

// The result window's status text after a split, as a tooltip: a double-click opens the folder.
inline constexpr std::string_view kOpenFolderHint = "Двойной щелчок открывает папку";

// The title of the error box.
inline constexpr std::string_view kErrorBoxTitle = "mosaic";

}  // namespace mosaic
