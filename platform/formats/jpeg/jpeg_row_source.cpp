/*
 * Adapts the JPEG row decoder to RowSource and ties it to the file it reads, so that both live
 * equally long.
 */
#include "platform/formats/jpeg/jpeg_row_source.h"

#include "platform/formats/jpeg/jpeg_rows.h"
#include "platform/system/file_reader.h"

namespace mosaic {

namespace {

class JpegSource : public RowSource {
 public:
  // Building rows_ already reads the header and may look for bands, so opening can fail or take
  // time before any Read.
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
  // Must stay declared before rows_, which keeps a reference to the reader: built first, destroyed
  // last.
  std::unique_ptr<FileReader> file_;
  JpegRows rows_;
};

}  // namespace

// The size is tested first, so a head of 0 or 1 bytes gives false without being indexed.
bool IsJpegFile(std::span<const uint8_t> head) { return head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8; }

std::unique_ptr<RowSource> OpenJpegRows(std::unique_ptr<FileReader> file) {
  return std::make_unique<JpegSource>(std::move(file));
}

}  // namespace mosaic
