// Writers of small enhanced (EMF) and Windows (WMF) metafiles for the tests: a frame
// and a few shapes filled with known colours and drawn without an outline, so that
// the pixels inside and outside every shape are known exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graphics/color.h"
#include "platform/graphics/geometry.h"
#include "support/byte_writer.h"

namespace mosaic {

// An enhanced metafile whose logical units are pixels at 96 dots per inch.
class EmfWriter {
 public:
  // Offset of the first record after the header this writer emits, and of fields in
  // the header that tests damage.
  static constexpr std::size_t kHeaderSize = 108;
  static constexpr std::size_t kFrameOffset = 24;
  static constexpr std::size_t kSignatureOffset = 40;
  static constexpr std::size_t kFileSizeOffset = 48;
  static constexpr std::size_t kDevicePixelsOffset = 72;  // the reference device: 960 pixels for 254 mm

  // The picture covers `picture` in logical units (pixels): the frame is that
  // rectangle in 0.01 mm. The bounds are, as Windows records them, the extent of what
  // is drawn, in pixels.
  explicit EmfWriter(const TRect& picture);

  void FillRectangle(const TRect& box, TColor color);
  void FillEllipse(const TRect& box, TColor color);
  void FillPolygon(const std::vector<TPoint>& points, TColor color);
  // Any record, for unknown or malformed ones: `words` follow its type and size.
  void Record(uint32_t type, const std::vector<uint32_t>& words);

  // The complete file, header counts patched in.
  std::vector<uint8_t> Finish();

 private:
  void BeginRecord(uint32_t type);
  void EndRecord();
  void SelectBrush(TColor color);
  void ReleaseBrush();
  void Box(uint32_t type, const TRect& box, TColor color);
  void Include(const TRect& box);

  ByteWriter out_;
  std::optional<TRect> drawn_;  // inclusive
  std::size_t record_start_ = 0;
  uint32_t records_ = 0;
};

// A Windows metafile in logical units, with or without the placeable header.
class WmfWriter {
 public:
  static constexpr std::size_t kPlaceableSize = 22;
  static constexpr std::size_t kHeaderSize = 18;

  // `bounds` and `units_per_inch` go into the placeable header when there is one.
  WmfWriter(bool placeable, const TRect& bounds, uint16_t units_per_inch);

  // Offset of the first record.
  std::size_t FirstRecordOffset() const { return placeable_ ? kPlaceableSize + kHeaderSize : kHeaderSize; }

  void SetWindowOrg(int16_t x, int16_t y);
  void SetWindowExt(int16_t x, int16_t y);
  void FillRectangle(const TRect& box, TColor color);
  void FillEllipse(const TRect& box, TColor color);
  void FillPolygon(const std::vector<TPoint>& points, TColor color);
  // A rectangle filled with `fill` and outlined with a solid one-pixel pen.
  void OutlinedRectangle(const TRect& box, TColor fill, TColor outline);
  // Any record, for unknown or malformed ones: `words` are its parameters.
  void Record(uint16_t function, const std::vector<uint16_t>& words);

  std::vector<uint8_t> Finish();

 private:
  void SelectBrush(TColor color);
  void ReleaseBrush();
  void Box(uint16_t function, const TRect& box, TColor color);

  bool placeable_;
  ByteWriter out_;
  uint32_t max_record_words_ = 0;
};

}  // namespace mosaic
