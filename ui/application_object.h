// The one application object of the running tool: its event pump, its executable's
// name and the termination flag that closing the main window sets.
#pragma once

#include "qt_application.h"

QtApplication& Application();
