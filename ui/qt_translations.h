// Qt's own texts in the user's language: the open dialog ("Look in", "File name",
// "Open", "Cancel"), the fields' context menu and the buttons of message boxes are
// Qt's, not the tool's, and come in English unless Qt's translation for the user's
// language is loaded. The distribution ships them beside Qt (qtbase_ru.qm and the
// rest, package qt6-translations-l10n). The tool's own texts are Russian whatever the
// language.
#pragma once

#include <QLocale>

class QTranslator;

namespace mosaic {

// Loads Qt's translation for the languages of `locale` (by default the user's: LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG) from Qt's translations folder and installs it in the
// running application, which owns it. Returns it, or nullptr when Qt has none for
// those languages (English, or the package is not installed): Qt then speaks English.
// The windows stay laid out left to right, also under a right-to-left language.
QTranslator* InstallQtTranslations(const QLocale& locale = QLocale());

}  // namespace mosaic
