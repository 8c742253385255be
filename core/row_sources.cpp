#include "core/row_sources.h"

#include "platform/formats/bmp/bmp_reader.h"
#include "platform/formats/jpeg/jpeg_rows.h"
#include "platform/formats/kinds.h"
#include "platform/system/file_reader.h"

namespace mosaic {

namespace {

class BmpSource : public RowSource {
 public:
  explicit BmpSource(const std::string& path) : file_(path), rows_(file_) {}
  int32_t Width() const override { return rows_.Width(); }
  int32_t Height() const override { return rows_.Height(); }
  std::size_t Stride() const override { return rows_.Stride(); }
  bool AnyOrder() const override { return true; }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    rows_.Read(first, end, into, stride);
  }

 private:
  FileReader file_;
  BmpRows rows_;
};

class JpegSource : public RowSource {
 public:
  explicit JpegSource(const std::string& path) : file_(path), rows_(file_) {}
  int32_t Width() const override { return rows_.Width(); }
  int32_t Height() const override { return rows_.Height(); }
  bool AnyOrder() const override { return rows_.InBands(); }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    rows_.Read(first, end, RowDestination{into, stride});
  }

 private:
  FileReader file_;
  JpegRows rows_;
};

}  // namespace

std::unique_ptr<RowSource> OpenRowSource(const std::string& path) {
  const PictureKind& kind = OpenedKindOf(path, true);
  if (!kind.cuttable) {
    // Refused by its kind, as the windows refuse it; a file that cannot be read says so
    // first.
    const FileReader readable(path);
    throw CannotAssignToBitmap(kind.picture_name);
  }
  // The kinds that are cut: bitmaps and JPEG pictures.
  if (kind.name == "bmp") return std::make_unique<BmpSource>(path);
  return std::make_unique<JpegSource>(path);
}

}  // namespace mosaic
