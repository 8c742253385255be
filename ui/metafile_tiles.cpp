/*
 * Paint splits the asked area into grid tiles and gets each from TileAt, which moves a kept tile
 * to the front of the list or renders it from the metafile. The list thus runs by last use, and
 * its tail is dropped first. Capacity is raised before tiles are fetched, so a paint never pushes
 * out its own.
 */
#include "ui/metafile_tiles.h"

#include <QPainter>
#include <algorithm>

#include "platform/base/errors.h"
#include "platform/graphics/metafile.h"
#include "ui/image_control.h"

namespace mosaic {

void MetafileTiles::Paint(QPainter& painter, const QRect& area) {
  const QRect picture(0, 0, metafile_.Width(), metafile_.Height());
  const QRect shown = area & picture;
  if (shown.isEmpty()) return;
  const int first_column = shown.left() / kTileSide, last_column = shown.right() / kTileSide;
  const int first_row = shown.top() / kTileSide, last_row = shown.bottom() / kTileSide;
  const auto needed = static_cast<std::size_t>(last_column - first_column + 1) *
                      static_cast<std::size_t>(last_row - first_row + 1);
  // An area of 600 x 300 at 0, 0 spans columns 0 to 2 and rows 0 to 1: 6 tiles, asking for 12, so
  // 16 stays.
  capacity_ = std::max(capacity_, 2 * needed);
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = first_column; column <= last_column; ++column) {
      const QImage& tile = TileAt(QPoint(column, row));
      const QPoint origin(column * kTileSide, row * kTileSide);
      // A null tile has size 0 x 0, which makes this part empty.
      const QRect part = shown & QRect(origin, tile.size());
      if (!part.isEmpty()) painter.drawImage(part.topLeft(), tile, part.translated(-origin));
    }
  }
}

const QImage& MetafileTiles::TileAt(QPoint index) {
  const auto kept = std::find_if(tiles_.begin(), tiles_.end(), [index](const Drawn& t) { return t.index == index; });
  if (kept != tiles_.end()) {
    tiles_.splice(tiles_.begin(), tiles_, kept);
    return tiles_.front().image;
  }
  const int left = index.x() * kTileSide, top = index.y() * kTileSide;
  QImage image;
  try {
    image = ImageOfPixels(metafile_.ImagePart({left, top, left + kTileSide, top + kTileSide}));
  } catch (const Exception&) {
    // Painting cannot report an error; the part stays as the window shows it beneath
    // and is tried again at its next paint, as a null tile is not kept.
    static const QImage kNone;
    return kNone;
  }
  tiles_.push_front({index, std::move(image)});
  // The new tile is at the front, so the reference returned below survives this.
  if (tiles_.size() > capacity_) tiles_.pop_back();
  return tiles_.front().image;
}

}  // namespace mosaic
