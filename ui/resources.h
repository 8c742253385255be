// The application's resources (icon, face pictures) live in the static library
// mosaic_ui; a program that links it registers them once before the windows are made.
#pragma once

namespace mosaic {

void InitResources();

}  // namespace mosaic
