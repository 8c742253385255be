#include "core/row_sources.h"

#include <array>
#include <cstdint>
#include <string>

#include "platform/base/errors.h"
#include "platform/system/file_reader.h"

namespace mosaic {

namespace {

// The rows of the page `reading` names, by the kind's reader of pages where it has one.
std::unique_ptr<RowSource> RowsOf(const PictureKind& kind, std::unique_ptr<FileReader> file,
                                  const ReadingOptions& reading) {
  if (kind.open_page != nullptr) return kind.open_page(std::move(file), reading.page);
  if (reading.page != 1) {
    throw EInvalidGraphic("There is no page " + std::to_string(reading.page) + ": a " +
                          std::string(kind.picture_name) + " holds one picture");
  }
  return kind.open_rows(std::move(file));
}

}  // namespace

OpenedPicture OpenPicture(const std::string& path, const ReadingOptions& reading) {
  auto file = std::make_unique<FileReader>(path, StreamReading::kInOrder);
  std::array<uint8_t, kSniffBytes> head{};
  const std::size_t got = file->ReadUpTo(0, head);
  if (const PictureKind* kind = SniffedKind(std::span<const uint8_t>(head.data(), got))) {
    return {RowsOf(*kind, std::move(file), reading), kind};
  }
  // Of no kind read here by its content: a file named as one of them is a damaged file
  // of that kind, whose reader says what is wrong with it; one named as a kind the
  // windows open but cannot cut is refused as the windows refuse it.
  const PictureKind* named =
      path == FileReader::kStandardInput ? nullptr : KindOfExtension(ExtensionOf(path), true);
  if (named != nullptr && named->open_rows != nullptr) return {RowsOf(*named, std::move(file), reading), named};
  if (named != nullptr && named->Opened() && !named->cuttable) throw CannotAssignToBitmap(named->picture_name);
  throw EInvalidGraphic("Not a picture mosaic-cut reads (" + ReadKindNames() + ")");
}

std::unique_ptr<RowSource> OpenRowSource(const std::string& path, const ReadingOptions& reading) {
  return OpenPicture(path, reading).rows;
}

}  // namespace mosaic
