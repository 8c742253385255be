/*
 * Builds EMF and WMF files in memory, record by record, for shapes of known colour. Both
 * constructors write a header with gaps and select a pen that draws nothing; each shape then
 * creates its brush, draws and releases the brush, so that one object slot serves them all. Along
 * the way the writers gather what the header needs: the EMF one the record count and the drawn
 * extent, the WMF one its largest record. Finish adds the closing record and fills the gaps, so it
 * comes last.
 */
#include "support/metafile_writer.h"

#include <algorithm>
#include <cmath>

namespace mosaic {

namespace {

// Record types of the enhanced metafile.
constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmrSelectObject = 37;
constexpr uint32_t kEmrCreateBrushIndirect = 39;
constexpr uint32_t kEmrDeleteObject = 40;
constexpr uint32_t kEmrEllipse = 42;
constexpr uint32_t kEmrRectangle = 43;
constexpr uint32_t kEmrPolygon16 = 86;
constexpr uint32_t kStockNullPen = 0x80000008;

// Functions of the Windows metafile.
constexpr uint16_t kMetaEof = 0x0000;
constexpr uint16_t kMetaSetWindowOrg = 0x020B;
constexpr uint16_t kMetaSetWindowExt = 0x020C;
constexpr uint16_t kMetaSelectObject = 0x012D;
constexpr uint16_t kMetaDeleteObject = 0x01F0;
constexpr uint16_t kMetaCreatePenIndirect = 0x02FA;
constexpr uint16_t kMetaCreateBrushIndirect = 0x02FC;
constexpr uint16_t kMetaEllipse = 0x0418;
constexpr uint16_t kMetaRectangle = 0x041B;
constexpr uint16_t kMetaPolygon = 0x0324;
constexpr uint16_t kPenNull = 5;

// 96 pixels make an inch of 2540 hundredths of a millimetre.
int32_t PixelsToFrame(int32_t pixels) { return static_cast<int32_t>(std::lround(pixels * 2540.0 / 96.0)); }

// Keeps the low 16 bits, so a negative coordinate is stored in two's complement: -1 becomes
// 0xFFFF.
uint16_t Word(int32_t v) { return static_cast<uint16_t>(static_cast<int16_t>(v)); }

}  // namespace

EmfWriter::EmfWriter(const TRect& picture) {
  // Finish and the tests reach header fields by their offsets, so the 108 bytes written here must
  // keep their order and widths.
  BeginRecord(kEmrHeader);
  for (int i = 0; i < 4; ++i) out_.I32(0);  // rclBounds, patched
  for (int32_t v : {picture.Left, picture.Top, picture.Right, picture.Bottom}) out_.I32(PixelsToFrame(v));  // rclFrame
  out_.U32(0x464D4520);                                                                                     // " EMF"
  out_.U32(0x10000);                                                                                        // version
  out_.U32(0);  // file size, patched
  out_.U32(0);  // record count, patched
  out_.U16(2);  // handles: the reserved one and one brush
  out_.U16(0);
  out_.U32(0);  // no description
  out_.U32(0);
  out_.U32(0);    // no palette
  out_.I32(960);  // reference device of 960 pixels at 96 dpi: 254 mm
  out_.I32(960);
  out_.I32(254);
  out_.I32(254);
  out_.U32(0);  // no pixel format
  out_.U32(0);
  out_.U32(0);       // not OpenGL
  out_.I32(254000);  // reference device in micrometres
  out_.I32(254000);
  EndRecord();
  // This pen stays selected for the whole file, which is why the shapes have no outline.
  BeginRecord(kEmrSelectObject);
  out_.U32(kStockNullPen);
  EndRecord();
}

// Only one record can be open at a time, since record_start_ holds a single position; the 0 keeps
// room for the size that EndRecord fills in.
void EmfWriter::BeginRecord(uint32_t type) {
  record_start_ = out_.Size();
  out_.U32(type);
  out_.U32(0);
}

void EmfWriter::EndRecord() {
  // The size counts the type and the size field themselves: a record with four values is 8 + 16 =
  // 24 bytes long.
  out_.PatchU32(record_start_ + 4, static_cast<uint32_t>(out_.Size() - record_start_));
  ++records_;
}

// The header declares room for a single brush, so each shape reuses handle 1 and must call
// ReleaseBrush before the next one is created.
void EmfWriter::SelectBrush(TColor color) {
  BeginRecord(kEmrCreateBrushIndirect);
  out_.U32(1);  // handle
  out_.U32(0);  // BS_SOLID
  out_.U32(color);
  out_.U32(0);
  EndRecord();
  BeginRecord(kEmrSelectObject);
  out_.U32(1);
  EndRecord();
}

void EmfWriter::ReleaseBrush() {
  BeginRecord(kEmrSelectObject);
  out_.U32(0x80000000);  // WHITE_BRUSH, so the brush is no longer selected
  EndRecord();
  BeginRecord(kEmrDeleteObject);
  out_.U32(1);
  EndRecord();
}

// Widens the drawn extent by a box whose right and bottom edges are exclusive, in whichever order
// its corners come: {10, 20, 30, 40} counts as the pixels 10 to 29 across and 20 to 39 down.
void EmfWriter::Include(const TRect& box) {
  const TRect r{std::min(box.Left, box.Right), std::min(box.Top, box.Bottom), std::max(box.Left, box.Right) - 1,
                std::max(box.Top, box.Bottom) - 1};
  drawn_ = drawn_ ? TRect{std::min(drawn_->Left, r.Left), std::min(drawn_->Top, r.Top),
                          std::max(drawn_->Right, r.Right), std::max(drawn_->Bottom, r.Bottom)}
                  : r;
}

void EmfWriter::Box(uint32_t type, const TRect& box, TColor color) {
  Include(box);
  SelectBrush(color);
  BeginRecord(type);
  for (int32_t v : {box.Left, box.Top, box.Right, box.Bottom}) out_.I32(v);
  EndRecord();
  ReleaseBrush();
}

void EmfWriter::FillRectangle(const TRect& box, TColor color) { Box(kEmrRectangle, box, color); }
void EmfWriter::FillEllipse(const TRect& box, TColor color) { Box(kEmrEllipse, box, color); }

void EmfWriter::FillPolygon(const std::vector<TPoint>& points, TColor color) {
  SelectBrush(color);
  BeginRecord(kEmrPolygon16);
  // The first point starts the bounds, so the polygon needs at least one.
  TRect bounds{points[0].X, points[0].Y, points[0].X, points[0].Y};
  for (const TPoint& p : points) {
    bounds = {std::min(bounds.Left, p.X), std::min(bounds.Top, p.Y), std::max(bounds.Right, p.X),
              std::max(bounds.Bottom, p.Y)};
  }
  for (int32_t v : {bounds.Left, bounds.Top, bounds.Right, bounds.Bottom}) out_.I32(v);
  // The bounds of the points are inclusive, while Include takes off 1 at the right and bottom;
  // adding 1 first keeps the outermost points in the extent.
  Include({bounds.Left, bounds.Top, bounds.Right + 1, bounds.Bottom + 1});
  out_.U32(static_cast<uint32_t>(points.size()));
  for (const TPoint& p : points) {
    out_.I16(static_cast<int16_t>(p.X));
    out_.I16(static_cast<int16_t>(p.Y));
  }
  EndRecord();
  ReleaseBrush();
}

// The record enters the count and the file size but not the drawn extent, as its words are not
// interpreted.
void EmfWriter::Record(uint32_t type, const std::vector<uint32_t>& words) {
  BeginRecord(type);
  for (uint32_t w : words) out_.U32(w);
  EndRecord();
}

std::vector<uint8_t> EmfWriter::Finish() {
  BeginRecord(kEmrEof);
  out_.U32(0);   // no palette entries
  out_.U32(16);  // where they would start
  out_.U32(20);  // this record's size again
  EndRecord();
  // Patched after the end record, so that size and count include it. A picture without shapes has
  // three records, 108 + 12 + 20 = 140 bytes.
  out_.PatchU32(kFileSizeOffset, static_cast<uint32_t>(out_.Size()));
  const TRect drawn = drawn_.value_or(TRect{0, 0, -1, -1});  // an empty picture's bounds
  std::size_t at = 8;
  for (int32_t v : {drawn.Left, drawn.Top, drawn.Right, drawn.Bottom}) {
    out_.PatchU32(at, static_cast<uint32_t>(v));
    at += 4;
  }
  out_.PatchU32(52, records_);
  return out_.Take();
}

WmfWriter::WmfWriter(bool placeable, const TRect& bounds, uint16_t units_per_inch) : placeable_(placeable) {
  if (placeable_) {
    const uint16_t words[] = {
        0xCDD7,         0x9AC6, 0, Word(bounds.Left), Word(bounds.Top), Word(bounds.Right), Word(bounds.Bottom),
        units_per_inch, 0,      0};
    // The checksum is the exclusive or of the ten words before it, so it has to be worked out from
    // the very words written.
    uint16_t checksum = 0;
    for (uint16_t w : words) {
      out_.U16(w);
      checksum ^= w;
    }
    out_.U16(checksum);
  }
  out_.U16(1);       // in memory
  out_.U16(9);       // header words
  out_.U16(0x0300);  // version
  out_.U32(0);       // size in words, patched
  out_.U16(3);       // objects: the null pen, a brush and another pen
  out_.U32(0);       // largest record, patched
  out_.U16(0);
  // The first object created takes slot 0, and the brushes rely on the pen staying there.
  Record(kMetaCreatePenIndirect, {kPenNull, 0, 0, 0, 0});
  Record(kMetaSelectObject, {0});
}

void WmfWriter::Record(uint16_t function, const std::vector<uint16_t>& words) {
  // Sizes are in 16-bit words and include the three of the size and function fields: a rectangle
  // with four parameters has 7.
  const auto size = static_cast<uint32_t>(3 + words.size());
  out_.U32(size);
  out_.U16(function);
  for (uint16_t w : words) out_.U16(w);
  max_record_words_ = std::max(max_record_words_, size);
}

// Most coordinates in this format are stored last parameter first, so y goes before x.
void WmfWriter::SetWindowOrg(int16_t x, int16_t y) { Record(kMetaSetWindowOrg, {Word(y), Word(x)}); }
void WmfWriter::SetWindowExt(int16_t x, int16_t y) { Record(kMetaSetWindowExt, {Word(y), Word(x)}); }

// The colour is split into two words, the low one first: 0x00332211 is stored as 0x2211 and
// 0x0033.
void WmfWriter::SelectBrush(TColor color) {
  // The brush takes the lowest free object slot, 1, the pen holding 0.
  Record(kMetaCreateBrushIndirect, {0, static_cast<uint16_t>(color), static_cast<uint16_t>(color >> 16), 0});
  Record(kMetaSelectObject, {1});
}

void WmfWriter::ReleaseBrush() { Record(kMetaDeleteObject, {1}); }

void WmfWriter::Box(uint16_t function, const TRect& box, TColor color) {
  SelectBrush(color);
  Record(function, {Word(box.Bottom), Word(box.Right), Word(box.Top), Word(box.Left)});
  ReleaseBrush();
}

void WmfWriter::FillRectangle(const TRect& box, TColor color) { Box(kMetaRectangle, box, color); }
void WmfWriter::FillEllipse(const TRect& box, TColor color) { Box(kMetaEllipse, box, color); }

void WmfWriter::FillPolygon(const std::vector<TPoint>& points, TColor color) {
  SelectBrush(color);
  // Unlike the other shapes, a polygon lists its points in natural order, x before y, after their
  // count.
  std::vector<uint16_t> words{Word(static_cast<int32_t>(points.size()))};
  for (const TPoint& p : points) {
    words.push_back(Word(p.X));
    words.push_back(Word(p.Y));
  }
  Record(kMetaPolygon, words);
  ReleaseBrush();
}

// The brush must be made before the pen: it takes slot 1 and leaves slot 2 for the pen. Selecting
// slot 0 again brings back the invisible pen before slot 2 is deleted, so later shapes have no
// outline.
void WmfWriter::OutlinedRectangle(const TRect& box, TColor fill, TColor outline) {
  SelectBrush(fill);
  Record(kMetaCreatePenIndirect, {0, 0, 0, static_cast<uint16_t>(outline), static_cast<uint16_t>(outline >> 16)});
  Record(kMetaSelectObject, {2});
  Record(kMetaRectangle, {Word(box.Bottom), Word(box.Right), Word(box.Top), Word(box.Left)});
  Record(kMetaSelectObject, {0});
  Record(kMetaDeleteObject, {2});
  ReleaseBrush();
}

std::vector<uint8_t> WmfWriter::Finish() {
  Record(kMetaEof, {});
  const std::size_t header = placeable_ ? kPlaceableSize : 0;
  // The size leaves out the placeable header, which comes before the metafile proper. Without
  // shapes it is 9 + 8 + 4 + 3 = 24 words, for the header, the two pen records and the end record.
  out_.PatchU32(header + 6, static_cast<uint32_t>((out_.Size() - header) / 2));
  out_.PatchU32(header + 12, max_record_words_);
  return out_.Take();
}

}  // namespace mosaic
