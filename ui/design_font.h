// The font of the windows' design, "MS Sans Serif" at 8 points. Where that face is
// missing (everywhere but Windows) Liberation Sans takes its place: it has the Cyrillic
// letters of the Russian texts and is about as wide, so the texts fit the designed
// sizes (DejaVu Sans, the fallback, is wider and cuts the end of the first message).
// 8 points at 96 dpi are 11 pixels.
#pragma once

#include <QFont>
#include <QStringList>

namespace mosaic {

inline QFont DesignFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

// The grid fields' font. A classic edit field of the designed width, 25 pixels, shows
// four digits ("1200"); in Qt's line edit, with its frame and the margins it keeps
// inside, 21 pixels are left for the text, and a narrow face of the same size (digits
// 5 pixels wide) fits four digits into 20 where Liberation Sans needs 24.
inline QFont GridFieldFont() {
  QFont font = DesignFont();
  font.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Nimbus Sans Narrow"),
                    QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("sans-serif")});
  font.setStretch(QFont::Condensed);
  return font;
}

}  // namespace mosaic
