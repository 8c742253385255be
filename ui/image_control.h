// TImage: the image control of the windows. It holds a TPicture and paints it unscaled
// at its top left, clipped to its own size; with AutoSize on it takes the size of its
// picture whenever both sides are above 0. Pictures with alpha (icons, metafiles) are
// blended over the window colour. A metafile is drawn when painted, only the part
// painted (see metafile_tiles.h).
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "platform/graphics/picture.h"
#include "ui/metafile_tiles.h"

namespace mosaic {

// The pixels as a QImage: an opaque picture is shown in place (Format_BGR888 over the
// buffer, which the image keeps alive); one with alpha is copied once into ARGB32.
// A null image for an empty picture.
QImage ImageOfPixels(std::shared_ptr<const PixelBuffer> pixels);

class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  TPicture& Picture() { return picture_; }
  const TPicture& Picture() const { return picture_; }

  // The parts of a metafile picture drawn for painting; null for other pictures.
  const MetafileTiles* Tiles() const { return tiles_.get(); }

  // Call after changing the picture: rebuilds the drawn image, repaints, and with
  // AutoSize on resizes the control to the picture.
  void PictureChanged();

  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool auto_size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyAutoSize();

  TPicture picture_;
  bool auto_size_ = false;
  QImage image_;  // the picture as painted; null while the picture is empty or a metafile
  std::unique_ptr<MetafileTiles> tiles_;  // the parts of a metafile, drawn as painted
};

}  // namespace mosaic
