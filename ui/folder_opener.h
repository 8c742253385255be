// Opening a folder in the user's file manager through the desktop's standard URL
// handler (QDesktopServices::openUrl). Tests put their own opener in its place.
#pragma once

#include <QUrl>
#include <functional>
#include <string>

namespace mosaic {

// Opens a URL; false when no handler took it.
using UrlOpener = std::function<bool(const QUrl&)>;

// Replaces the opener; an empty function restores the desktop's handler.
void SetUrlOpener(UrlOpener opener);

// Opens `folder` (a local path). Raises EInOutError "Cannot open folder X" when no
// handler took it.
void OpenFolder(const std::string& folder);

}  // namespace mosaic
