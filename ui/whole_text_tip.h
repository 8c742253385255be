// A status text may be longer than its window is wide, and the window's edge cuts it
// off; its tooltip shows it whole.
#pragma once

#include <QString>

class QLabel;

namespace mosaic {

// Makes `text` (plain text, line feeds end lines) the tooltip of `label`; no tooltip
// for an empty text. A name such as "<b>.bmp" shows as it is, never as markup.
void SetWholeTextTip(QLabel& label, const QString& text);

}  // namespace mosaic
