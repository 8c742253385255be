// mosaic-cut's messages in the user's language: English in the source, the catalogue
// of the language LANGUAGE, LC_ALL, LC_MESSAGES or LANG names (po/ru.po), found beside
// the executable, installed or in the build tree.
#pragma once

#include <libintl.h>

#include <string>

namespace mosaic {

inline constexpr const char* kTextDomain = "mosaic-cut";

// Sets the locale's categories that the messages need, from the environment, and
// points the catalogue's domain at the folder beside the executable. Changes state of
// the whole process: call it first in main, before any thread starts.
//
// Only LC_MESSAGES (the language) and LC_CTYPE (the character set the catalogue's
// texts are converted to) are set: the numbers mosaic-cut reads and writes keep the
// C locale's form, whatever LC_NUMERIC says.
void UseTranslations();

// The translation of `text` in the user's language; `text` itself without one.
inline const char* _(const char* text) { return ::dgettext(kTextDomain, text); }

// `format` (printf's) filled in; for translated formats whose arguments may take
// another order ("%2$s").
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mosaic
