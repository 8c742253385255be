#include "platform/formats/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_reader.h"
#include "platform/formats/emf/emf_reader.h"
#include "platform/formats/ico/icon_reader.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "platform/formats/wmf/wmf_reader.h"
#include "platform/system/file_reader.h"
#include "platform/system/files.h"

namespace mosaic {

namespace {

template <std::unique_ptr<TGraphic> (*Decode)(std::span<const uint8_t>)>
std::unique_ptr<TGraphic> LoadWholeFile(const std::string& path) {
  return Decode(ReadWholeFileContents(path).Bytes());
}

std::unique_ptr<TGraphic> LoadBitmapFile(const std::string& path) { return LoadBitmapGraphic(FileReader(path)); }

}  // namespace

std::string ExtensionOf(const std::string& path) {
  const std::size_t name = path.find_last_of('/') + 1;  // 0 when there is no folder
  const std::size_t dot = path.find_last_of('.');
  return dot == std::string::npos || dot < name ? std::string() : path.substr(dot + 1);
}

PictureKind KindOf(const std::string& extension) {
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

PictureLoader LoaderFor(const std::string& extension) {
  switch (KindOf(extension)) {
    case PictureKind::Bitmap:
      return LoadBitmapFile;
    case PictureKind::Jpeg:
      return LoadWholeFile<LoadJpegGraphic>;
    case PictureKind::Icon:
      return LoadWholeFile<LoadIconGraphic>;
    case PictureKind::EnhancedMetafile:
      return LoadWholeFile<LoadEnhancedMetafileGraphic>;
    case PictureKind::Metafile:
      return LoadWholeFile<LoadMetafileGraphic>;
  }
  return nullptr;  // every kind is handled above
}

}  // namespace mosaic
