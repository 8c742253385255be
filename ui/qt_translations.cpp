#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace mosaic {

QTranslator* InstallQtTranslations(const QLocale& locale) {
  // The designed windows are Russian, left to right. A translation of Qt may say its
  // language runs right to left, which would mirror every window; a direction set here
  // is kept.
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

}  // namespace mosaic
