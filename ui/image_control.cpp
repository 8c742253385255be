#include "ui/image_control.h"

#include <QPainter>
#include <QPaintEvent>

#include "platform/graphics/metafile.h"

namespace mosaic {

namespace {

void ReleasePixels(void* info) { delete static_cast<std::shared_ptr<const PixelBuffer>*>(info); }

QImage ArgbImage(const PixelBuffer& pixels) {
  QImage image(pixels.width, pixels.height, QImage::Format_ARGB32);
  if (image.isNull()) return image;
  for (int32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* bgr = pixels.Row(y);
    const uint8_t* alpha = pixels.alpha.data() + static_cast<std::size_t>(y) * pixels.width;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int32_t x = 0; x < pixels.width; ++x, bgr += 3) {
      out[x] = qRgba(bgr[2], bgr[1], bgr[0], alpha[x]);
    }
  }
  return image;
}

}  // namespace

QImage ImageOfPixels(std::shared_ptr<const PixelBuffer> pixels) {
  if (!pixels || pixels->width <= 0 || pixels->height <= 0 || !pixels->data) return {};
  const std::size_t count = static_cast<std::size_t>(pixels->width) * pixels->height;
  if (pixels->alpha.size() >= count) return ArgbImage(*pixels);
  const auto stride = static_cast<qsizetype>(pixels->Stride());
  const uchar* data = pixels->data.get();
  const int width = pixels->width;
  const int height = pixels->height;
  // The image only reads the buffer; the copy of the shared pointer keeps it alive for
  // as long as the image (or a shallow copy of it) exists.
  return QImage(data, width, height, stride, QImage::Format_BGR888, &ReleasePixels,
                new std::shared_ptr<const PixelBuffer>(std::move(pixels)));
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::PictureChanged() {
  const TGraphic* graphic = picture_.Graphic();
  const auto* metafile = dynamic_cast<const TMetafile*>(graphic);
  tiles_ = metafile != nullptr ? std::make_unique<MetafileTiles>(*metafile) : nullptr;
  image_ = graphic != nullptr && metafile == nullptr ? ImageOfPixels(graphic->Image()) : QImage();
  ApplyAutoSize();
  update();
}

void TImage::SetAutoSize(bool auto_size) {
  auto_size_ = auto_size;
  ApplyAutoSize();
}

void TImage::ApplyAutoSize() {
  if (auto_size_ && picture_.Width() > 0 && picture_.Height() > 0) {
    resize(picture_.Width(), picture_.Height());
  }
}

void TImage::paintEvent(QPaintEvent* event) {
  if (image_.isNull() && tiles_ == nullptr) return;
  QPainter painter(this);
  const QRect area = event->rect() & QRect(0, 0, picture_.Width(), picture_.Height());
  // Transparent pixels show the window colour, as on the window's own surface.
  if (tiles_ != nullptr || image_.hasAlphaChannel()) painter.fillRect(area, palette().color(QPalette::Window));
  if (tiles_ != nullptr) {
    // Tiles of a metafile the picture no longer holds (replaced, not yet announced by
    // PictureChanged) are never drawn from.
    if (&tiles_->Metafile() == picture_.Graphic()) tiles_->Paint(painter, area);
  } else {
    painter.drawImage(area.topLeft(), image_, area);
  }
}

}  // namespace mosaic
