// TGraphic: the common base of every picture kind the picture loader produces
// (bitmap, JPEG image, icon, metafile).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/base/errors.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;

  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;

  // The picture as it is drawn: never null; 0 x 0 for an empty picture.
  virtual std::shared_ptr<const PixelBuffer> Image() const = 0;

  // A kind that holds a drawing rather than pixels (a metafile) is drawn a part at a
  // time, each part alone at what it costs: DrawnInParts is then true and ImagePart
  // gives the part `area` (clipped to the picture). Kinds that hold their pixels are
  // drawn from Image(), and their ImagePart is null. Virtual, so that whatever draws a
  // graphic (the canvas) needs no library that draws metafiles.
  virtual bool DrawnInParts() const { return false; }
  virtual std::shared_ptr<const PixelBuffer> ImagePart(const TRect& area) const;

  // The pixels a bitmap takes over when this graphic is assigned to it. Kinds that
  // cannot become a bitmap (icons, metafiles) raise EConvertError naming the kind.
  virtual std::shared_ptr<const PixelBuffer> BitmapPixels() const;

  // The kind in words, for messages: "bitmap", "JPEG image", "icon", "metafile".
  virtual const char* KindName() const = 0;

 protected:
  TGraphic() = default;
};

// The error of a bitmap asked to take over a picture of the kind named `kind_name`
// ("Cannot assign an icon to a bitmap"), also raised for a picture that is refused by
// its kind before it is read.
EConvertError CannotAssignToBitmap(std::string_view kind_name);

}  // namespace mosaic
