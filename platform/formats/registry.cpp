/*
 * Picks the function that loads a picture from its extension. LoaderFor opens no file itself;
 * reading and decoding start when the caller calls the returned pointer with a path.
 */
#include "platform/formats/registry.h"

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
  // The bytes are sure to last only until Decode returns, so a graphic that needs them later must
  // hold its own copy, as LoadMetafileGraphic does.
  return Decode(ReadWholeFileContents(path).Bytes());
}

std::unique_ptr<TGraphic> LoadBitmapFile(const std::string& path) { return LoadBitmapGraphic(FileReader(path)); }

}  // namespace

PictureLoader LoaderFor(const std::string& extension) {
  // KindOf throws on an unknown extension, so that case never comes back as null.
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
