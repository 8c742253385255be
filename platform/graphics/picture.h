// TPicture: the picture held by an image control, loaded from a file of any kind the
// loader knows.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/graphic.h"

namespace mosaic {

class TPicture {
 public:
  // Chooses the kind by the file's extension, without regard to case, from the table
  // of kinds (platform/formats/kinds.h). An extension the table opens no file of raises EInvalidGraphic "Unknown picture file extension (.png)";
  // a file that cannot be read or does not decode raises an error naming the file.
  // On any error the previous picture stays. Defined with the table of kinds, in
  // platform/formats/picture_loading.cpp.
  void LoadFromFile(const std::string& path);

  // 0 while the picture is empty.
  int32_t Width() const { return graphic_ ? graphic_->Width() : 0; }
  int32_t Height() const { return graphic_ ? graphic_->Height() : 0; }

  // The graphic, or null while the picture is empty.
  const TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }

 private:
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace mosaic
