// The window system the tool asks Qt for, in the environments of the usual sessions.
#include <QtTest>
#include <map>

#include "ui/display_platform.h"

using namespace mosaic;

namespace {

// "NAME=VALUE NAME=VALUE ..." as an environment; a value may be empty.
Environment EnvironmentOf(const QString& variables) {
  // Splitting at spaces means a value cannot hold one, and a repeated name keeps its last value.
  std::map<std::string, std::string> values;
  for (const QString& variable : variables.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const qsizetype equals = variable.indexOf(QLatin1Char('='));
    // Each entry needs an equals sign. Only the first one splits, so "DISPLAY=" gives the name
    // DISPLAY with an empty value.
    values[variable.left(equals).toStdString()] = variable.mid(equals + 1).toStdString();
  }
  // The map is captured by copy because the returned function outlives this call. An unset name
  // gives nullopt, while a name set to nothing gives an empty string, so the rows can test both.
  return [values](const std::string& name) -> std::optional<std::string> {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace

class DisplayPlatformTest : public QObject {
  Q_OBJECT

 private slots:
  void preferredPlatform_data() {
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("platform");  // empty: Qt's own choice
    QTest::newRow("no display at all") << "" << "";
    QTest::newRow("X11 session") << "XDG_SESSION_TYPE=x11 DISPLAY=:0" << "";
    QTest::newRow("X server alone") << "DISPLAY=:0" << "";
    // "xcb" is expected when there is a sign of Wayland, a non-empty DISPLAY and no non-empty
    // QT_QPA_PLATFORM. The session type or WAYLAND_DISPLAY is sign enough alone, as the next two
    // rows show.
    QTest::newRow("Wayland session with XWayland")
        << "XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0 DISPLAY=:0" << "xcb";
    QTest::newRow("compositor with XWayland, no session type") << "WAYLAND_DISPLAY=wayland-0 DISPLAY=:1" << "xcb";
    QTest::newRow("Wayland session type with X server") << "XDG_SESSION_TYPE=wayland DISPLAY=:0" << "xcb";
    QTest::newRow("Wayland without X11") << "XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0" << "";
    QTest::newRow("Wayland with an empty DISPLAY")
        << "XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0 DISPLAY=" << "";
    // An empty WAYLAND_DISPLAY is no sign of Wayland, so DISPLAY alone leaves the choice to Qt.
    QTest::newRow("empty WAYLAND_DISPLAY in an X11 session") << "WAYLAND_DISPLAY= DISPLAY=:0" << "";
    QTest::newRow("user's choice of Wayland kept")
        << "QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0 DISPLAY=:0" << "";
    QTest::newRow("user's choice of offscreen kept") << "QT_QPA_PLATFORM=offscreen WAYLAND_DISPLAY=w DISPLAY=:0" << "";
    QTest::newRow("empty QT_QPA_PLATFORM is no choice")
        << "QT_QPA_PLATFORM= XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0 DISPLAY=:0" << "xcb";
  }
  void preferredPlatform() {
    QFETCH(QString, environment);
    QFETCH(QString, platform);
    const std::optional<std::string> chosen = PreferredPlatform(EnvironmentOf(environment));
    QCOMPARE(QString::fromStdString(chosen.value_or("")), platform);
    // The comparison above cannot tell nullopt from an empty string; this one demands nullopt when
    // Qt is to choose.
    QCOMPARE(chosen.has_value(), !platform.isEmpty());
  }
};

QTEST_APPLESS_MAIN(DisplayPlatformTest)
#include "display_platform_test.moc"
