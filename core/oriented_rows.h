// A picture turned upright by the orientation it was stored in (RowSource::Orientation,
// EXIF's numbering), as a source of rows like any other, so the grid is laid on the
// upright picture: mosaic-cut's --auto-orient, as ImageMagick's -auto-orient turns it.
//
// A picture stored upright or mirrored left to right (orientations 1 and 2) streams:
// each row is the stored row, mirrored in place for 2. Every other orientation takes
// rows from the bottom or columns for rows, so the stored picture is held whole once,
// at the first Read: HeldBytes counts it, so the cutting's check of its memory refuses
// a picture too large for it ("Not enough memory to cut a picture of ...") before any
// row is read. Every layout turns alike, the pixel's bytes moved together.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include "platform/formats/row_source.h"
#include "platform/memory/large_block.h"

namespace mosaic {

class OrientedRows : public RowSource {
 public:
  // `source`'s picture turned upright from `orientation` (1 to 8; any other is taken
  // as 1, upright).
  OrientedRows(std::unique_ptr<RowSource> source, int orientation);

  int32_t Width() const override { return turned_ ? source_->Height() : source_->Width(); }
  int32_t Height() const override { return turned_ ? source_->Width() : source_->Height(); }
  const PixelLayout& Layout() const override { return source_->Layout(); }
  std::size_t Stride() const override;
  // Held whole, any rows read from any thread; streamed, as its source reads.
  bool AnyOrder() const override { return Holds() || source_->AnyOrder(); }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override;
  int64_t ReadBytes() const override { return source_->ReadBytes(); }
  int64_t HeldBytes() const override;
  const std::vector<uint8_t>& ColourProfile() const override { return source_->ColourProfile(); }
  // Its rows are upright.
  int Orientation() const override { return 1; }

 private:
  bool Holds() const { return orientation_ >= 3; }
  int64_t PictureBytes() const;
  // The stored picture, read whole at the first call; raises the read's error then and
  // at every later call.
  const uint8_t* Held();

  std::unique_ptr<RowSource> source_;
  int orientation_;
  bool turned_;  // a quarter turn (5 to 8): the sides swap
  std::mutex holding_;
  LargeBlock held_;
  std::exception_ptr held_error_;
};

// `source` as it is when it is stored upright, else turned upright (OrientedRows).
std::unique_ptr<RowSource> Upright(std::unique_ptr<RowSource> source);

}  // namespace mosaic
