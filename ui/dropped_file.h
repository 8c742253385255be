// What the main window takes from a drag and drop: exactly one local file that is not
// a folder, the same single file the open dialog gives. Several items, a folder or an
// address that is not a local file are refused.
#pragma once

#include <optional>
#include <string>

class QMimeData;

namespace mosaic {

// The name of the one local file that `data` carries, as the file system holds it
// (bytes, also when they are not valid UTF-8); nothing when the drop is to be refused.
std::optional<std::string> DroppedPictureFile(const QMimeData& data);

}  // namespace mosaic
