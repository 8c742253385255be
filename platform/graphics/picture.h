// TPicture: the picture held by an image control, loaded from a file of any kind the
// loader knows.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/graphic.h"

namespace mosaic {

class TPicture {
 public:
  // Chooses the kind by the file's extension, without regard to case: "bmp" bitmap,
  // "jpg" and "jpeg" JPEG image, "ico" icon, "emf" enhanced metafile, "wmf" metafile.
  // Another extension raises EInvalidGraphic "Unknown picture file extension (.png)";
  // a file that cannot be read or does not decode raises an error naming the file.
  // On any error the previous picture stays.
  void LoadFromFile(const std::string& path);

  // 0 while the picture is empty.
  int32_t Width() const;
  int32_t Height() const;

  // The graphic, or null while the picture is empty.
  const TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }

 private:
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace mosaic
