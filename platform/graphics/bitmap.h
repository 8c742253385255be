// TBitmap: the raster picture of the system.
//
// A bitmap owns a PixelBuffer (see pixel_buffer.h for the layout). Assigning one
// bitmap to another, or a JPEG image to a bitmap, shares the pixels; whichever side
// is drawn on first gets its own copy, so later drawing on the source never shows in
// the copy (copy on write).
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/canvas.h"
#include "platform/graphics/graphic.h"
#include "platform/memory/block_slab.h"

namespace mosaic {

enum class TPixelFormat { pfDevice, pf24bit };

class TBitmap : public TGraphic {
 public:
  TBitmap();

  int32_t Width() const override;
  int32_t Height() const override;
  std::shared_ptr<const PixelBuffer> Image() const override { return pixels_; }
  std::shared_ptr<const PixelBuffer> BitmapPixels() const override { return pixels_; }
  static constexpr const char* kKindName = "bitmap";  // its name in messages
  const char* KindName() const override { return kKindName; }

  // Resizing keeps the overlapping top left pixels; new pixels are black.
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetSize(int32_t width, int32_t height);

  // Makes the picture width x height white pixels, which cost no memory until they
  // are drawn on (PixelBuffer::Filled): a blank for a picture still to come.
  void MakeBlank(int32_t width, int32_t height);

  TPixelFormat PixelFormat() const { return pixel_format_; }
  void SetPixelFormat(TPixelFormat format) { pixel_format_ = format; }

  TCanvas& Canvas() { return canvas_; }
  const TCanvas& Canvas() const { return canvas_; }

  // Takes over the picture of `source`: shares a bitmap's or a JPEG image's pixels;
  // an icon or a metafile raises EConvertError and leaves this bitmap as it was.
  void Assign(const TGraphic& source);

  // Writes the picture as a 24-bit BMP file. The file is written under a temporary
  // name beside it and renamed over `path` only when complete, so a failed write never
  // leaves a truncated file or destroys the one that was there; failures raise
  // EFCreateError with the path and the reason. Defined with the BMP writer, in
  // platform/formats/bmp/bitmap_saving.cpp.
  void SaveToFile(const std::string& path) const;

  // The pixels for writing: unshared first if another picture shares them.
  PixelBuffer& MutablePixels();

  // The pixels for overwriting every one of them: a picture shared with another gets
  // new pixels of the same size with unspecified values instead of a copy of the old.
  PixelBuffer& PixelsToOverwrite();

  // The next `count` times PixelsToOverwrite takes new pixels, they come from one block
  // reserved now (block_slab.h) instead of from as many allocations: the cutting's tile
  // buffer hands its pixels to one fragment after the other. A new size drops what is
  // left of the reserve.
  void ReserveOverwrites(int32_t count);

 private:
  std::shared_ptr<PixelBuffer> pixels_;
  std::unique_ptr<BlockSlab> reserve_;  // null: new pixels are allocated one by one
  TPixelFormat pixel_format_ = TPixelFormat::pfDevice;
  TCanvas canvas_;
};

}  // namespace mosaic
