#include "core/row_sources.h"

#include <cstring>

#include "platform/formats/bmp/bmp_reader.h"
#include "platform/formats/jpeg/jpeg_rows.h"
#include "platform/formats/registry.h"
#include "platform/graphics/graphic.h"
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

// A picture the windows load whole, as the bitmap their cutting makes of it.
class WholeSource : public RowSource {
 public:
  explicit WholeSource(const std::string& path) : pixels_(LoaderFor(ExtensionOf(path))(path)->BitmapPixels()) {}
  int32_t Width() const override { return pixels_->width; }
  int32_t Height() const override { return pixels_->height; }
  bool AnyOrder() const override { return true; }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    for (int32_t y = first; y < end; ++y) {
      std::memcpy(into + stride * static_cast<std::size_t>(y - first), pixels_->Row(y), pixels_->Stride());
    }
  }

 private:
  std::shared_ptr<const PixelBuffer> pixels_;
};

}  // namespace

std::unique_ptr<RowSource> OpenRowSource(const std::string& path) {
  switch (KindOf(ExtensionOf(path))) {
    case PictureKind::Bitmap:
      return std::make_unique<BmpSource>(path);
    case PictureKind::Jpeg:
      return std::make_unique<JpegSource>(path);
    default:
      return std::make_unique<WholeSource>(path);
  }
}

}  // namespace mosaic
