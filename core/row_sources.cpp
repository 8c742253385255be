#include "core/row_sources.h"

#include <array>
#include <cstdint>

#include "platform/base/errors.h"
#include "platform/system/file_reader.h"

namespace mosaic {

OpenedPicture OpenPicture(const std::string& path) {
  auto file = std::make_unique<FileReader>(path, StreamReading::kInOrder);
  std::array<uint8_t, kSniffBytes> head{};
  const std::size_t got = file->ReadUpTo(0, head);
  if (const PictureKind* kind = SniffedKind(std::span<const uint8_t>(head.data(), got))) {
    return {kind->open_rows(std::move(file)), kind};
  }
  // Of no kind read here by its content: a file named as one of them is a damaged file
  // of that kind, whose reader says what is wrong with it; one named as a kind the
  // windows open but cannot cut is refused as the windows refuse it.
  const PictureKind* named =
      path == FileReader::kStandardInput ? nullptr : KindOfExtension(ExtensionOf(path), true);
  if (named != nullptr && named->open_rows != nullptr) return {named->open_rows(std::move(file)), named};
  if (named != nullptr && named->Opened() && !named->cuttable) throw CannotAssignToBitmap(named->picture_name);
  throw EInvalidGraphic("Not a picture mosaic-cut reads (" + ReadKindNames() + ")");
}

std::unique_ptr<RowSource> OpenRowSource(const std::string& path) { return OpenPicture(path).rows; }

}  // namespace mosaic
