/*
 * Supplies the texts that assistive technology reads for the windows. The naming functions put
 * fixed UTF-8 texts on widgets through one shared setter, while the text builders only return a
 * string for their caller to use.
 */
#include "ui/accessible_names.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStatusBar>
#include <QWidget>

#include "platform/base/size_text.h"
#include "ui/texts.h"

namespace mosaic {

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void SetAccessibleText(QWidget& control, std::string_view name, std::string_view description) {
  control.setAccessibleName(Utf8(name));
  // An empty description leaves one that was set earlier in place.
  if (!description.empty()) control.setAccessibleDescription(Utf8(description));
}

void NameScrollBars(QScrollArea& area) {
  SetAccessibleText(*area.horizontalScrollBar(), kHorizontalScrollName);
  SetAccessibleText(*area.verticalScrollBar(), kVerticalScrollName);
}

void NameStatusBar(QStatusBar& bar) {
  SetAccessibleText(bar, kStatusBarName);
  for (QSizeGrip* grip : bar.findChildren<QSizeGrip*>()) SetAccessibleText(*grip, kSizeGripName);
}

QString FragmentCountText(int64_t count) {
  // The last digit picks the word form, except that 11 to 14 take the third: 21 gives form 0, 22
  // form 1, and 5, 11, 12 and 0 form 2.
  const int64_t units = count % 10;
  const int64_t tens = count % 100;
  std::size_t form = 2;
  if (units == 1 && tens != 11) {
    form = 0;
  } else if (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) {
    form = 1;
  }
  return QString::number(count) + QLatin1Char(' ') + Utf8(kFragmentWords[form]);
}

QString PictureAreaName(bool loaded, int64_t width, int64_t height) {
  if (!loaded) return Utf8(kNoPictureName);
  return Utf8(kPictureName) + QString::fromStdString(PictureSizeText(width, height));
}

QString PreviewAreaName(int64_t columns, int64_t rows, int64_t fragments) {
  return Utf8(kPreviewName) + QStringLiteral("%1 × %2, ").arg(columns).arg(rows) + FragmentCountText(fragments);
}

}  // namespace mosaic
