// The application's resources (icon, face pictures) live in the static library
// mosaic_ui; a program that links it registers them once before the windows are made.
#pragma once

#include <QIcon>

namespace mosaic {

void InitResources();

// The application icon of the design: the 3 x 3 grid of coloured squares, 32 x 32.
QIcon ApplicationIcon();

}  // namespace mosaic
