/*
 * Keeps a picture's pixels in a reference-counted buffer that assignments share, and separates it
 * just before a write. Resizing and blanking swap in a new buffer; writers go through
 * MutablePixels, or PixelsToOverwrite when the old values are not needed. ReserveOverwrites sets
 * aside blocks for PixelsToOverwrite to take.
 */
#include "platform/graphics/bitmap.h"

#include <algorithm>
#include <cstring>

namespace mosaic {

TBitmap::TBitmap() : pixels_(PixelBuffer::Allocate(0, 0)), canvas_(*this) {}

int32_t TBitmap::Width() const { return pixels_->width; }
int32_t TBitmap::Height() const { return pixels_->height; }

void TBitmap::SetWidth(int32_t width) { SetSize(width, Height()); }
void TBitmap::SetHeight(int32_t height) { SetSize(Width(), height); }

void TBitmap::SetSize(int32_t width, int32_t height) {
  if (width == Width() && height == Height()) return;
  // The reserved blocks were sized for the old picture's byte count.
  reserve_.reset();
  auto resized = PixelBuffer::Allocate(width, height);
  const std::size_t row_bytes = std::min(resized->Stride(), pixels_->Stride());
  // Going from 4 x 3 to 2 x 5 copies min(5, 3) = 3 rows, each cut to the shorter stride.
  const int32_t rows = std::min(height, Height());
  if (row_bytes > 0) {
    for (int32_t y = 0; y < rows; ++y) std::memcpy(resized->Row(y), pixels_->Row(y), row_bytes);
  }
  pixels_ = std::move(resized);
}

void TBitmap::MakeBlank(int32_t width, int32_t height) {
  reserve_.reset();
  pixels_ = PixelBuffer::Filled(width, height, 0xFF);
}

void TBitmap::Assign(const TGraphic& source) {
  // Every buffer is created writable (PixelBuffer::Allocate); the const view only says
  // that a shared buffer must not be written, and MutablePixels never writes one.
  pixels_ = std::const_pointer_cast<PixelBuffer>(source.BitmapPixels());
  // A source that is no bitmap gives null here and sets pf24bit.
  const auto* bitmap = dynamic_cast<const TBitmap*>(&source);
  pixel_format_ = bitmap != nullptr ? bitmap->pixel_format_ : TPixelFormat::pf24bit;
}

PixelBuffer& TBitmap::MutablePixels() {
  // Shares held through Image() count too, so a reference obtained earlier may no longer be this
  // bitmap's buffer.
  if (pixels_.use_count() > 1) pixels_ = pixels_->Clone();
  return *pixels_;
}

PixelBuffer& TBitmap::PixelsToOverwrite() {
  // Transparency is not overwritten by pixel writes, so a picture that has it is copied.
  if (pixels_.use_count() > 1 && pixels_->alpha.empty()) {
    LargeBlock reserved = reserve_ != nullptr ? reserve_->Next() : nullptr;
    pixels_ = reserved != nullptr ? PixelBuffer::InBlock(pixels_->width, pixels_->height, std::move(reserved))
                                  : PixelBuffer::AllocateUninitialized(pixels_->width, pixels_->height);
  }
  // Clones only a shared picture with transparency; a buffer replaced above has one owner.
  return MutablePixels();
}

void TBitmap::ReserveOverwrites(int32_t count) {
  reserve_.reset();
  if (count > 0 && pixels_->ByteCount() > 0) {
    reserve_ = std::make_unique<BlockSlab>(pixels_->ByteCount(), static_cast<std::size_t>(count));
  }
}

}  // namespace mosaic
