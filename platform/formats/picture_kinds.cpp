/*
 * Maps a file's extension to an enumerator and supplies the wording for messages about kinds. A
 * path goes through ExtensionOf and its result through KindOf, which throws rather than return an
 * unknown kind.
 */
#include "platform/formats/picture_kinds.h"

#include <algorithm>
#include <cctype>

namespace mosaic {

std::string ExtensionOf(const std::string& path) {
  const std::size_t name = path.find_last_of('/') + 1;  // 0 when there is no folder
  const std::size_t dot = path.find_last_of('.');
  return dot == std::string::npos || dot < name ? std::string() : path.substr(dot + 1);
}

PictureKind KindOf(const std::string& extension) {
  // Lowering a copy leaves the original spelling for the error below.
  std::string lower = extension;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "bmp") return PictureKind::Bitmap;
  if (lower == "jpg" || lower == "jpeg") return PictureKind::Jpeg;
  if (lower == "ico") return PictureKind::Icon;
  if (lower == "emf") return PictureKind::EnhancedMetafile;
  if (lower == "wmf") return PictureKind::Metafile;
  throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
}

const char* KindNameOf(PictureKind kind) {
  switch (kind) {
    case PictureKind::Bitmap:
      return "bitmap";
    case PictureKind::Jpeg:
      return "JPEG image";
    case PictureKind::Icon:
      return "icon";
    case PictureKind::EnhancedMetafile:
    case PictureKind::Metafile:
      return "metafile";
  }
  // Reached only by a value outside the enumerators. Without a default label, compilers can warn
  // when a new kind has no case.
  return "";
}

EConvertError CannotAssignToBitmap(std::string_view kind_name) {
  const std::string kind(kind_name);
  // The article follows the first letter, not the sound: "icon" gets "an", "JPEG image" gets "a",
  // and so does an empty name.
  const bool vowel = !kind.empty() && std::string("aeiouAEIOU").find(kind[0]) != std::string::npos;
  return EConvertError("Cannot assign " + std::string(vowel ? "an " : "a ") + kind + " to a bitmap");
}

}  // namespace mosaic
