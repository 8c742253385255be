#include "ui/whole_text_tip.h"

#include <QLabel>
#include <QTextDocument>

namespace mosaic {

void SetWholeTextTip(QLabel& label, const QString& text) {
  // Qt reads a tooltip as markup when it looks like markup; such a text is given as the
  // markup that shows it as it is. A screen reader reads the tooltip as the label's
  // description, which is then given as the plain text.
  if (!Qt::mightBeRichText(text)) {
    label.setToolTip(text);
    label.setAccessibleDescription({});
    return;
  }
  label.setToolTip(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
  label.setAccessibleDescription(text);
}

}  // namespace mosaic
