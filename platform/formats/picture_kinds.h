// The kinds of picture file the system opens, by extension (in any case): "bmp", "jpg"
// and "jpeg", "ico", "emf", "wmf"; and the names the conversion error gives them.
// Nothing here decodes a file, so a program that only reads bitmaps and JPEG files
// needs none of the other kinds' readers.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/errors.h"

namespace mosaic {

enum class PictureKind { Bitmap, Jpeg, Icon, EnhancedMetafile, Metafile };

// The extension of the file name, without its dot; empty when the name has none.
std::string ExtensionOf(const std::string& path);

// The kind an extension names; raises EInvalidGraphic "Unknown picture file extension
// (.png)" for one the system does not open.
PictureKind KindOf(const std::string& extension);

// The name of a kind of picture in messages: "bitmap", "JPEG image", "icon", "metafile".
const char* KindNameOf(PictureKind kind);

// The error of a bitmap asked to take over a picture of the kind named `kind_name`
// ("Cannot assign an icon to a bitmap").
EConvertError CannotAssignToBitmap(std::string_view kind_name);

}  // namespace mosaic
