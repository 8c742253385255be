// The one application object of the running tool: its event pump, its executable's
// name and the termination flag that closing the main window sets.
#pragma once

#include "platform/system/qt_application.h"

namespace mosaic {

QtApplication& Application();

}  // namespace mosaic
