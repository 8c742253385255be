/*
 * Adapts BmpRows to the RowSource interface: opening refuses an in-order file, then checks the
 * headers, and later reads pass straight through to BmpRows.
 */
#include "platform/formats/bmp/bmp_row_source.h"

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_reader.h"
#include "platform/system/file_reader.h"

namespace mosaic {

namespace {

// Hands its argument back so that the check can run inside BmpSource's initializer list, before
// BmpRows reads the headers.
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
  // Must stay declared before rows_, which keeps a reference to this reader: built first,
  // destroyed last.
  std::unique_ptr<FileReader> file_;
  BmpRows rows_;
};

}  // namespace

// The length is tested first, so an empty or one-byte head gives false.
bool IsBmpFile(std::span<const uint8_t> head) { return head.size() >= 2 && head[0] == 'B' && head[1] == 'M'; }

std::unique_ptr<RowSource> OpenBmpRows(std::unique_ptr<FileReader> file) {
  return std::make_unique<BmpSource>(std::move(file));
}

}  // namespace mosaic
