#include "ui/no_settings.h"

#include <QSettings>
#include <QString>

namespace mosaic {

void KeepNoSettings() {
  // A folder of the resource file system that the tool's resources do not have.
  const QString nowhere = QStringLiteral(":/no-settings");
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
      QSettings::setPath(format, scope, nowhere);
    }
  }
}

}  // namespace mosaic
