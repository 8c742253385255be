/*
 * Holds a fixed row of equal-sized pixmaps that start transparent; Load replaces a slot only with
 * a picture of the exact size, so Draw has only the index to check.
 */
#include "ui/image_list.h"

#include <QPainter>

namespace mosaic {

namespace {

QPixmap EmptyImage(int width, int height) {
  QPixmap image(width, height);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

TImageList::TImageList(int width, int height, int capacity)
    : width_(width), height_(height),
      images_(static_cast<std::size_t>(capacity), EmptyImage(width, height)) {}

void TImageList::Load(int index, const QString& resource) {
  if (index < 0 || index >= Count()) return;
  const QPixmap image(resource);
  // A pixmap that failed to load measures 0 x 0 and is turned away here too.
  if (image.width() != width_ || image.height() != height_) return;
  images_[static_cast<std::size_t>(index)] = image;
}

void TImageList::Draw(QPainter& painter, int x, int y, int index) const {
  if (index < 0 || index >= Count()) return;
  painter.drawPixmap(x, y, images_[static_cast<std::size_t>(index)]);
}

}  // namespace mosaic
