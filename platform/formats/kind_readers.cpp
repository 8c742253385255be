// The reader column of the table of kinds (kinds.h): the reader of every kind the
// system opens, by the kind's name.
#include <array>
#include <cstdint>
#include <span>

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_reader.h"
#include "platform/formats/emf/emf_reader.h"
#include "platform/formats/ico/icon_reader.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "platform/formats/kinds.h"
#include "platform/formats/wmf/wmf_reader.h"
#include "platform/system/file_reader.h"
#include "platform/system/files.h"

namespace mosaic {

namespace {

// Every kind but the bitmap takes its whole file in memory to decode it. A bitmap file
// is decoded as it is read, so its bytes are never all in memory beside the picture.
template <std::unique_ptr<TGraphic> (*Decode)(std::span<const uint8_t>)>
std::unique_ptr<TGraphic> LoadWholeFile(const std::string& path) {
  return Decode(ReadWholeFileContents(path).Bytes());
}

std::unique_ptr<TGraphic> LoadBitmapFile(const std::string& path) { return LoadBitmapGraphic(FileReader(path)); }

struct KindReader {
  std::string_view kind;
  PictureLoader reader;
};

constexpr std::array<KindReader, 5> kReaders = {{
    {"jpeg", LoadWholeFile<LoadJpegGraphic>},
    {"bmp", LoadBitmapFile},
    {"ico", LoadWholeFile<LoadIconGraphic>},
    {"emf", LoadWholeFile<LoadEnhancedMetafileGraphic>},
    {"wmf", LoadWholeFile<LoadMetafileGraphic>},
}};

}  // namespace

PictureLoader ReaderOf(const PictureKind& kind) {
  for (const KindReader& entry : kReaders) {
    if (entry.kind == kind.name) return kind.Opened() ? entry.reader : nullptr;
  }
  return nullptr;
}

}  // namespace mosaic
