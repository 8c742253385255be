/*
 * Passes the build's id and version to Qt's application-wide settings, using one id for both the
 * application name and the desktop file name.
 */
#include "ui/application_identity.h"

#include <QApplication>
#include <QIcon>

#include "ui/resources.h"

namespace mosaic {

QString ApplicationId() { return QStringLiteral(MOSAIC_APP_ID); }

void SetApplicationIdentity() {
  QApplication::setApplicationName(ApplicationId());
  QApplication::setApplicationVersion(QStringLiteral(MOSAIC_VERSION));
  QGuiApplication::setDesktopFileName(ApplicationId());
  QApplication::setWindowIcon(ApplicationIcon());
}

}  // namespace mosaic
