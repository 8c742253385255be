// The one application object of the running tool: its event pump, its executable's
// name and the termination flag that closing the main window sets. The window tests
// may put one of their own in its place, such as one whose clock runs fast.
#pragma once

#include "platform/system/qt_application.h"

namespace mosaic {

QtApplication& Application();

// Makes Application() return `application` from now on; nullptr returns to the tool's
// own object. The caller keeps `application` alive for as long as it is in place.
void SetApplication(QtApplication* application);

}  // namespace mosaic
