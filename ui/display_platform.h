// The window system the tool shows its windows on. The tool places its windows itself
// (each centred on the screen, the result window on top), which the Wayland protocol
// allows no client: a Wayland compositor places every window by its own rules. So in a
// Wayland session that also runs an X server for X11 programs (XWayland, DISPLAY set),
// the tool runs as an X11 program. A platform the user asked for (QT_QPA_PLATFORM) is
// kept; a Wayland session without X11 runs on Wayland, where the compositor places the
// windows and only the result window's owner (kept above it) is honoured.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mosaic {

// Reads one environment variable; nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The Qt platform the tool asks for in the given environment; nullopt for Qt's own
// choice.
std::optional<std::string> PreferredPlatform(const Environment& environment);

// Asks Qt for the preferred platform of the process environment. Runs before the
// application object is made.
void ChooseDisplayPlatform();

}  // namespace mosaic
