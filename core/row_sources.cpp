#include "core/row_sources.h"

#include <array>
#include <cstdint>

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_reader.h"
#include "platform/formats/jpeg/jpeg_rows.h"
#include "platform/formats/kinds.h"
#include "platform/system/file_reader.h"

namespace mosaic {

namespace {

// A BMP file stores its rows bottom-up: the first row to cut is at the file's end,
// which a pipe gives last.
const FileReader& Positioned(const FileReader& file) {
  if (file.InOrderOnly()) {
    throw EInOutError("Cannot read file", file.Path(),
                      "a BMP picture is read from its end, which a pipe cannot give first");
  }
  return file;
}

class BmpSource : public RowSource {
 public:
  explicit BmpSource(std::unique_ptr<FileReader> file) : file_(std::move(file)), rows_(Positioned(*file_)) {}
  int32_t Width() const override { return rows_.Width(); }
  int32_t Height() const override { return rows_.Height(); }
  std::size_t Stride() const override { return rows_.Stride(); }
  bool AnyOrder() const override { return true; }
  int64_t ReadBytes() const override { return rows_.ReadBytes(); }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    rows_.Read(first, end, into, stride);
  }

 private:
  std::unique_ptr<FileReader> file_;
  BmpRows rows_;
};

class JpegSource : public RowSource {
 public:
  explicit JpegSource(std::unique_ptr<FileReader> file) : file_(std::move(file)), rows_(*file_) {}
  int32_t Width() const override { return rows_.Width(); }
  int32_t Height() const override { return rows_.Height(); }
  bool AnyOrder() const override { return rows_.InBands(); }
  int64_t ReadBytes() const override { return rows_.ReadBytes(); }
  int64_t HeldBytes() const override { return rows_.HeldBytes(); }
  int Orientation() const override { return rows_.Orientation(); }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    rows_.Read(first, end, RowDestination{into, stride});
  }

 private:
  std::unique_ptr<FileReader> file_;
  JpegRows rows_;
};

// Standard input has no name to tell its kind: its first bytes tell it.
std::unique_ptr<RowSource> OpenStandardInput() {
  auto file = std::make_unique<FileReader>(FileReader::kStandardInput, StreamReading::kInOrder);
  std::array<uint8_t, 2> start{};
  const std::size_t got = file->ReadUpTo(0, start);
  if (got == 2 && start[0] == 0xFF && start[1] == 0xD8) return std::make_unique<JpegSource>(std::move(file));
  if (got == 2 && start[0] == 'B' && start[1] == 'M') return std::make_unique<BmpSource>(std::move(file));
  throw EInvalidGraphic("Standard input holds no JPEG or BMP picture");
}

}  // namespace

std::unique_ptr<RowSource> OpenRowSource(const std::string& path) {
  if (path == FileReader::kStandardInput) return OpenStandardInput();
  const PictureKind& kind = OpenedKindOf(path, true);
  if (!kind.cuttable) {
    // Refused by its kind, as the windows refuse it; a file that cannot be read says so
    // first.
    const FileReader readable(path);
    throw CannotAssignToBitmap(kind.picture_name);
  }
  // The kinds that are cut: bitmaps and JPEG pictures.
  auto file = std::make_unique<FileReader>(path, StreamReading::kInOrder);
  if (kind.name == "bmp") return std::make_unique<BmpSource>(std::move(file));
  return std::make_unique<JpegSource>(std::move(file));
}

}  // namespace mosaic
