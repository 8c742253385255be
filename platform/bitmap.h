// TBitmap and its drawing surface TCanvas: the raster picture of the system.
//
// A bitmap owns a PixelBuffer (see pixel_buffer.h for the layout). Assigning one
// bitmap to another, or a JPEG image to a bitmap, shares the pixels; whichever side
// is drawn on first gets its own copy, so later drawing on the source never shows in
// the copy (copy on write).
#pragma once

#include <memory>
#include <string>

#include "color.h"
#include "graphic.h"

class TBitmap;

enum class TPixelFormat { pfDevice, pf24bit };
enum class TPenStyle { psSolid, psDot };
enum class TCopyMode { cmSrcCopy };

struct TPen {
  TPenStyle Style = TPenStyle::psSolid;
  TColor Color = clBlack;
};

struct TBrush {
  TColor Color = clWhite;
};

// The drawing surface of one bitmap. Every operation clips to the bitmap: nothing is
// ever read or written outside either picture.
class TCanvas {
 public:
  explicit TCanvas(TBitmap& owner) : owner_(owner) {}

  TPen Pen;
  TBrush Brush;
  TCopyMode CopyMode = TCopyMode::cmSrcCopy;

  // The whole picture: (0, 0, Width, Height).
  TRect ClipRect() const;

  // Fills the rectangle with the brush colour.
  void FillRect(const TRect& rect);

  // Copies `source_rect` of `source` into `dest_rect` of this surface. Rectangles of
  // equal size give an exact pixel copy, one memcpy per row; other sizes are scaled by
  // nearest neighbour.
  void CopyRect(const TRect& dest_rect, const TCanvas& source, const TRect& source_rect);

  // Draws a graphic unscaled with its top left corner at (x, y); transparent pixels
  // of icons and metafiles are blended over what is there.
  void Draw(int32_t x, int32_t y, const TGraphic& graphic);

  // Lines with the pen. LineTo draws from the pen position up to, not including, the
  // end point, and moves the pen there. The dotted style alternates one pixel of pen
  // colour and one pixel of background (white), counted from the line's start.
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  TPoint PenPos() const { return pen_pos_; }

  // One pixel; reading outside the picture gives clBlack, writing there does nothing.
  TColor Pixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, TColor color);

 private:
  TBitmap& owner_;
  TPoint pen_pos_;
};

class TBitmap : public TGraphic {
 public:
  TBitmap();

  int32_t Width() const override;
  int32_t Height() const override;
  std::shared_ptr<const PixelBuffer> Image() const override { return pixels_; }
  std::shared_ptr<const PixelBuffer> BitmapPixels() const override { return pixels_; }
  const char* KindName() const override { return "bitmap"; }

  // Resizing keeps the overlapping top left pixels; new pixels are black.
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetSize(int32_t width, int32_t height);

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
  // EFCreateError with the path and the reason.
  void SaveToFile(const std::string& path) const;

  // The pixels for writing: unshared first if another picture shares them.
  PixelBuffer& MutablePixels();

  // The pixels for overwriting every one of them: a picture shared with another gets
  // new pixels of the same size with unspecified values instead of a copy of the old.
  PixelBuffer& PixelsToOverwrite();

 private:
  std::shared_ptr<PixelBuffer> pixels_;
  TPixelFormat pixel_format_ = TPixelFormat::pfDevice;
  TCanvas canvas_;
};
