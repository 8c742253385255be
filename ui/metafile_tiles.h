// The parts of a metafile that an image control shows. They are drawn when painted, in
// tiles of 256 x 256 pixels of the picture, and the latest tiles are kept so that
// scrolling back and forth redraws little. At most twice as many tiles are kept as the
// largest paint so far needed (and at least 16): the memory held follows the part on
// the screen, never the size of the picture's frame.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstddef>
#include <list>

class QPainter;

namespace mosaic {

class TMetafile;

class MetafileTiles {
 public:
  static constexpr int kTileSide = 256;

  // `metafile` must outlive this.
  explicit MetafileTiles(const TMetafile& metafile) : metafile_(metafile) {}

  // Paints `area` of the picture (in picture pixels, which are the painter's) blended
  // over what the painter's surface holds there.
  void Paint(QPainter& painter, const QRect& area);

  // Tiles kept now.
  std::size_t Kept() const { return tiles_.size(); }

  const TMetafile& Metafile() const { return metafile_; }

 private:
  // The tile at `index` (column, row), drawn now unless it is kept; a tile that cannot
  // be drawn (the memory for it cannot be had) is a null image and paints nothing.
  const QImage& TileAt(QPoint index);

  struct Drawn {
    QPoint index;
    QImage image;
  };

  const TMetafile& metafile_;
  std::list<Drawn> tiles_;  // the most recently painted first
  std::size_t capacity_ = 16;
};

}  // namespace mosaic
