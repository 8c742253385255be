#include "ui/folder_opener.h"

#include <QDesktopServices>

#include "platform/base/errors.h"

namespace mosaic {

namespace {

UrlOpener& Opener() {
  static UrlOpener opener;
  return opener;
}

}  // namespace

void SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

void OpenFolder(const std::string& folder) {
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(folder));
  const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
  if (!opened) throw EInOutError("Cannot open folder " + folder + ": no file manager took it");
}

}  // namespace mosaic
