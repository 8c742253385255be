// TImageList: a row of equal small pictures with a transparency mask, drawn by index.
#pragma once

#include <QPixmap>
#include <QString>
#include <vector>

class QPainter;

namespace mosaic {

class TImageList {
 public:
  // Pictures of width x height; `capacity` slots, all empty (fully transparent) at first.
  TImageList(int width, int height, int capacity);

  // Puts the picture read from `resource` (an XPM whose "None" colour is the mask) into
  // slot `index`; a missing or wrongly sized picture leaves the slot empty.
  void Load(int index, const QString& resource);

  int Count() const { return static_cast<int>(images_.size()); }
  const QPixmap& Image(int index) const { return images_.at(static_cast<std::size_t>(index)); }

  // Draws picture `index` at x, y in its normal (enabled) look; an index outside the
  // list draws nothing.
  void Draw(QPainter& painter, int x, int y, int index) const;

 private:
  int width_;
  int height_;
  std::vector<QPixmap> images_;
};

}  // namespace mosaic
