#include "ui/display_platform.h"

#include <QByteArray>
#include <QtGlobal>

namespace mosaic {

namespace {

bool IsSet(const Environment& environment, const std::string& name) {
  const std::optional<std::string> value = environment(name);
  return value && !value->empty();
}

}  // namespace

std::optional<std::string> PreferredPlatform(const Environment& environment) {
  if (IsSet(environment, "QT_QPA_PLATFORM")) return std::nullopt;
  // Qt goes to Wayland when a session says it is one, or when only a compositor is
  // there to show the windows.
  const bool wayland = environment("XDG_SESSION_TYPE") == "wayland" || IsSet(environment, "WAYLAND_DISPLAY");
  if (wayland && IsSet(environment, "DISPLAY")) return "xcb";
  return std::nullopt;
}

void ChooseDisplayPlatform() {
  const std::optional<std::string> platform = PreferredPlatform([](const std::string& name) {
    if (!qEnvironmentVariableIsSet(name.c_str())) return std::optional<std::string>();
    return std::optional<std::string>(qgetenv(name.c_str()).toStdString());
  });
  if (platform) qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
}

}  // namespace mosaic
