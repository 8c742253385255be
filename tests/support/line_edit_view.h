// What a line edit shows of its text, for the tests of the grid fields' width.
#pragma once

#include <QImage>
#include <QLineEdit>

namespace mosaic {

// True when `field` shows its whole text: drawn with the cursor at the start and at the
// end it looks the same, so Qt did not scroll the text to keep the cursor in view.
inline bool ShowsWholeText(QLineEdit& field) {
  field.setCursorPosition(0);
  const QImage start = field.grab().toImage();
  field.setCursorPosition(static_cast<int>(field.text().size()));
  const QImage end = field.grab().toImage();
  return start == end;
}

}  // namespace mosaic
