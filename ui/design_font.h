// The font of the windows' design, "MS Sans Serif" at 8 points. Where that face is
// missing (everywhere but Windows) the system sans-serif takes its place; DejaVu Sans
// has the Cyrillic letters of the Russian texts. 8 points at 96 dpi are 11 pixels.
#pragma once

#include <QFont>
#include <QStringList>

inline QFont DesignFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                    QStringLiteral("sans-serif")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}
