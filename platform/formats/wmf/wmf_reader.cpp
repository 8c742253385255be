// Windows metafiles: a player of the common records on a QPainter.
//
// The file is checked first (placeable header, metafile header, every record's size
// against the file, an end record); the player then runs the records in order and
// skips those it does not know. Drawing is aliased, as the records were drawn on a
// device without smoothing, so filled shapes keep their exact colours.
//
// Coordinates: the metafile's window (SetWindowOrg / SetWindowExt, or the placeable
// bounding box until those records come) is mapped onto the whole picture. Viewport
// and mapping-mode records are skipped: the picture is always the viewport.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/formats/metafile_size.h"
#include "platform/formats/wmf/wmf_reader.h"
#include "platform/graphics/metafile.h"

namespace mosaic {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kRecordHeadSize = 6;     // size in words (32 bits), function (16 bits)
constexpr std::size_t kMaxSavedStates = 4096;  // bounds the memory a run of SaveDC can take

// Record functions.
enum : uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kCreatePalette = 0x00F7,
  kSetBkMode = 0x0102,
  kSetPolyFillMode = 0x0106,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kCreatePatternBrush = 0x01F9,
  kSetBkColor = 0x0201,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kOffsetWindowOrg = 0x020F,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kCreateRegion = 0x06FF,
};

[[noreturn]] void Fail(const std::string& reason) { throw EInvalidGraphic(reason); }

struct Record {
  std::size_t offset;  // in the file, for messages
  uint16_t function;
  std::span<const uint8_t> params;

  std::size_t Words() const { return params.size() / 2; }
  int16_t I(std::size_t word) const { return ReadI16(params, 2 * word); }
  uint16_t U(std::size_t word) const { return ReadU16(params, 2 * word); }
  // A COLORREF (0x00BBGGRR) in two words; the flags byte is ignored.
  QColor Color(std::size_t word) const {
    const uint32_t c = U(word) | uint32_t{U(word + 1)} << 16;
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  }
  // Refuses a record too short for the parameters it must hold.
  void Need(std::size_t words) const {
    if (Words() < words) {
      char name[8];
      std::snprintf(name, sizeof name, "0x%04X", function);
      Fail(std::string("Metafile record ") + name + " at byte " + std::to_string(offset) + " is too short");
    }
  }
};

struct Layout {
  std::span<const uint8_t> file;
  std::size_t first_record = 0;  // the chain up to the end record is checked
  uint16_t object_count = 0;
  int32_t width = 0;
  int32_t height = 0;
  QPointF window_org;  // the window before any window record
  QSizeF window_ext;
};

Record RecordAt(std::span<const uint8_t> file, std::size_t at, std::size_t size) {
  return {at, ReadU16(file, at + 4), file.subspan(at + kRecordHeadSize, size - kRecordHeadSize)};
}

// Calls `visit` for every record of the checked chain, the end record included.
template <class Visit>
void ForEachRecord(const Layout& layout, Visit visit) {
  for (std::size_t at = layout.first_record;;) {
    const std::size_t size = std::size_t{ReadU32(layout.file, at)} * 2;
    const Record record = RecordAt(layout.file, at, size);
    visit(record);
    if (record.function == kEof) return;
    at += size;
  }
}

// The placeable header's bounding box and units per inch give the size at 96 dpi.
std::size_t ReadPlaceable(std::span<const uint8_t> file, Layout& layout) {
  if (file.size() < kPlaceableSize) Fail("Metafile placeable header is truncated");
  const int16_t left = ReadI16(file, 6), top = ReadI16(file, 8);
  const int16_t right = ReadI16(file, 10), bottom = ReadI16(file, 12);
  const uint16_t inch = ReadU16(file, 14);
  if (inch == 0) Fail("Metafile placeable header gives 0 units per inch");
  layout.width = PixelsAt96Dpi(int64_t{right} - left, inch, "Metafile bounding box");
  layout.height = PixelsAt96Dpi(int64_t{bottom} - top, inch, "Metafile bounding box");
  layout.window_org = QPointF(left, top);
  layout.window_ext = QSizeF(right - left, bottom - top);
  return kPlaceableSize;
}

// Without a placeable header, the first window extent gives the size, one logical
// unit to a pixel.
void SizeFromWindowExtent(const Record& record, Layout& layout) {
  record.Need(2);
  layout.width = PixelsAt96Dpi(record.I(1), 96, "Metafile window extent");
  layout.height = PixelsAt96Dpi(record.I(0), 96, "Metafile window extent");
  layout.window_ext = QSizeF(layout.width, layout.height);
}

Layout ReadLayout(std::span<const uint8_t> file) {
  Layout layout;
  layout.file = file;
  const bool placeable = file.size() >= 4 && ReadU32(file, 0) == kPlaceableKey;
  const std::size_t start = placeable ? ReadPlaceable(file, layout) : 0;
  if (file.size() < start + kHeaderSize) Fail("Metafile header is truncated");
  const uint16_t type = ReadU16(file, start);
  if (type != 1 && type != 2) Fail("Not a metafile: its header type is " + std::to_string(type) + ", not 1 or 2");
  const uint16_t header_words = ReadU16(file, start + 2);
  if (header_words != kHeaderSize / 2) {
    Fail("Not a metafile: its header holds " + std::to_string(header_words) + " words, not 9");
  }
  const uint64_t declared = uint64_t{ReadU32(file, start + 6)} * 2;
  if (start + declared > file.size()) {
    Fail("Metafile is truncated: its header gives " + std::to_string(start + declared) + " bytes, the file holds " +
         std::to_string(file.size()));
  }
  layout.object_count = ReadU16(file, start + 10);
  layout.first_record = start + kHeaderSize;
  const uint64_t end = start + declared;
  for (uint64_t at = layout.first_record; at < end && end - at >= kRecordHeadSize;) {
    const uint64_t size = uint64_t{ReadU32(file, at)} * 2;
    const auto name = [at] { return "Metafile record at byte " + std::to_string(at); };
    if (size < kRecordHeadSize) Fail(name() + " has a bad size of " + std::to_string(size) + " bytes");
    if (size > end - at) Fail(name() + " of " + std::to_string(size) + " bytes runs past the end of the file");
    const Record record = RecordAt(file, at, size);
    if (!placeable && layout.width == 0 && record.function == kSetWindowExt) SizeFromWindowExtent(record, layout);
    if (record.function == kEof) {
      if (layout.width == 0)
        Fail("Metafile has neither a placeable header nor a window extent, so its size is unknown");
      return layout;
    }
    at += size;
  }
  Fail("Metafile ends without its end-of-file record");
}

struct Pen {
  uint16_t style = 0;  // PS_SOLID
  int16_t width = 0;   // logical units; 0 is one pixel
  QColor color = Qt::black;
};

struct Brush {
  uint16_t style = 0;  // BS_SOLID
  QColor color = Qt::white;
  uint16_t hatch = 0;
};

// Objects the player does not draw with (fonts, palettes, regions, pattern brushes)
// still take a slot in the object table, so later indices stay right.
using Object = std::variant<std::monostate, Pen, Brush>;

struct DcState {
  Pen pen;
  Brush brush;
  QColor bk_color = Qt::white;
  bool bk_opaque = true;
  Qt::FillRule fill_rule = Qt::OddEvenFill;
  QPointF window_org;
  QSizeF window_ext;
  QPointF position;  // logical
};

class Player {
 public:
  Player(const Layout& layout, QPainter& painter) : layout_(layout), painter_(painter), objects_(layout.object_count) {
    state_.window_org = layout.window_org;
    state_.window_ext = layout.window_ext;
  }

  void Play() {
    ForEachRecord(layout_, [this](const Record& record) { Execute(record); });
  }

 private:
  void Execute(const Record& r) {
    switch (r.function) {
      case kSetWindowOrg:
        r.Need(2);
        state_.window_org = QPointF(r.I(1), r.I(0));
        break;
      case kOffsetWindowOrg:
        r.Need(2);
        state_.window_org += QPointF(r.I(1), r.I(0));
        break;
      case kSetWindowExt:
        r.Need(2);
        if (r.I(0) != 0 && r.I(1) != 0) state_.window_ext = QSizeF(r.I(1), r.I(0));
        break;
      case kSetBkColor:
        r.Need(2);
        state_.bk_color = r.Color(0);
        break;
      case kSetBkMode:
        r.Need(1);
        state_.bk_opaque = r.U(0) == 2;
        break;
      case kSetPolyFillMode:
        r.Need(1);
        state_.fill_rule = r.U(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
      case kSaveDc:
        if (saved_.size() < kMaxSavedStates) saved_.push_back(state_);
        break;
      case kRestoreDc:
        r.Need(1);
        RestoreDc(r.I(0));
        break;
      case kCreatePenIndirect:
        r.Need(5);
        Create(Pen{r.U(0), r.I(1), r.Color(3)});
        break;
      case kCreateBrushIndirect:
        r.Need(4);
        Create(Brush{r.U(0), r.Color(1), r.U(3)});
        break;
      case kCreateFontIndirect:
      case kCreatePalette:
      case kCreatePatternBrush:
      case kDibCreatePatternBrush:
      case kCreateRegion: Create(std::monostate{}); break;
      case kSelectObject:
        r.Need(1);
        Select(r.U(0));
        break;
      case kDeleteObject:
        r.Need(1);
        if (r.U(0) < objects_.size()) objects_[r.U(0)].reset();
        break;
      case kMoveTo:
        r.Need(2);
        state_.position = QPointF(r.I(1), r.I(0));
        break;
      case kLineTo:
        r.Need(2);
        LineTo(QPointF(r.I(1), r.I(0)));
        break;
      case kRectangle: Box(r, Shape::kRectangle); break;
      case kEllipse: Box(r, Shape::kEllipse); break;
      case kPolygon:
      case kPolyline: DrawPoly(r); break;
      case kRoundRect: Box(r, Shape::kRoundRect); break;
      case kPolyPolygon: DrawPolyPolygon(r); break;
      default: break;  // unknown records are skipped
    }
  }

  void RestoreDc(int16_t which) {
    // Negative: that many states back; positive: the n-th state saved.
    const int64_t target = which < 0 ? static_cast<int64_t>(saved_.size()) + which : int64_t{which} - 1;
    if (which == 0 || target < 0 || target >= static_cast<int64_t>(saved_.size())) return;
    state_ = saved_[static_cast<std::size_t>(target)];
    saved_.resize(static_cast<std::size_t>(target));
  }

  // A new object takes the lowest free slot; with none free it is lost, as the table
  // is as large as the header says.
  void Create(const Object& object) {
    for (auto& slot : objects_) {
      if (!slot) {
        slot = object;
        return;
      }
    }
  }

  void Select(uint16_t index) {
    if (index >= objects_.size() || !objects_[index]) return;
    if (const auto* pen = std::get_if<Pen>(&*objects_[index])) state_.pen = *pen;
    if (const auto* brush = std::get_if<Brush>(&*objects_[index])) state_.brush = *brush;
  }

  // Logical to picture coordinates.
  QPointF Map(QPointF p) const {
    return {(p.x() - state_.window_org.x()) * layout_.width / state_.window_ext.width(),
            (p.y() - state_.window_org.y()) * layout_.height / state_.window_ext.height()};
  }

  bool PenIsNull() const { return (state_.pen.style & 0x0F) == 5; }

  QPen PainterPen() const {
    if (PenIsNull()) return Qt::NoPen;
    QPen pen(state_.pen.color);
    const double scale = std::abs(layout_.width / state_.window_ext.width());
    pen.setWidthF(state_.pen.width <= 0 ? 0.0 : std::max(1.0, std::abs(state_.pen.width) * scale));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    switch (state_.pen.style & 0x0F) {
      case 1: pen.setStyle(Qt::DashLine); break;
      case 2: pen.setStyle(Qt::DotLine); break;
      case 3: pen.setStyle(Qt::DashDotLine); break;
      case 4: pen.setStyle(Qt::DashDotDotLine); break;
      default: break;  // solid, inside frame and the rest draw solid
    }
    return pen;
  }

  QBrush PainterBrush() const {
    switch (state_.brush.style) {
      case 0: return QBrush(state_.brush.color);
      case 2: {
        static constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                      Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(state_.brush.color, state_.brush.hatch < 6 ? kHatches[state_.brush.hatch] : Qt::CrossPattern);
      }
      default: return Qt::NoBrush;  // hollow, or a pattern this player does not draw
    }
  }

  void UseState() {
    painter_.setBackground(state_.bk_color);
    painter_.setBackgroundMode(state_.bk_opaque ? Qt::OpaqueMode : Qt::TransparentMode);
  }

  // Fills `area` with the brush, then strokes `outline` with the pen.
  void FillAndStroke(const QPainterPath& area, const QPainterPath& outline) {
    UseState();
    painter_.fillPath(area, PainterBrush());
    if (!PenIsNull()) painter_.strokePath(outline, PainterPen());
  }

  // A rectangle or ellipse covers the pixels from its left/top edge up to, not
  // including, its right/bottom edge; without a pen, one pixel less on those sides.
  enum class Shape { kRectangle, kEllipse, kRoundRect };

  // A rectangle, ellipse or rounded rectangle covers the pixels from its left/top edge
  // up to, not including, its right/bottom edge; without a pen, one pixel less on
  // those sides. The box is the record's last four words (bottom, right, top, left);
  // a rounded rectangle's corner ellipse (height, width) comes before them.
  void Box(const Record& r, Shape shape) {
    const std::size_t at = shape == Shape::kRoundRect ? 2 : 0;
    r.Need(at + 4);
    const QRectF box = QRectF(Map(QPointF(r.I(at + 3), r.I(at + 2))), Map(QPointF(r.I(at + 1), r.I(at)))).normalized();
    const double shrink = PenIsNull() ? 1.0 : 0.0;
    const QRectF fill = box.adjusted(0, 0, -shrink, -shrink);
    const QRectF line = box.adjusted(0.5, 0.5, -0.5, -0.5);  // through the centres of the edge pixels
    QPainterPath area, outline;
    switch (shape) {
      case Shape::kRectangle:
        area.addRect(fill);
        outline.addRect(line);
        break;
      case Shape::kEllipse:
        area.addEllipse(fill);
        outline.addEllipse(line);
        break;
      case Shape::kRoundRect: {
        const QSizeF corner = QSizeF(std::abs(r.I(1) * layout_.width / state_.window_ext.width()),
                                     std::abs(r.I(0) * layout_.height / state_.window_ext.height())) /
                              2;
        area.addRoundedRect(fill, corner.width(), corner.height());
        outline.addRoundedRect(line, corner.width(), corner.height());
        break;
      }
    }
    FillAndStroke(area, outline);
  }

  // `count` points from word `first` of the record, mapped; the record's length is
  // checked first.
  QPolygonF Points(const Record& r, std::size_t first, std::size_t count) const {
    r.Need(first + 2 * count);
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
      points << Map(QPointF(r.I(first + 2 * i), r.I(first + 2 * i + 1)));
    }
    return points;
  }

  // Lines run through pixel centres.
  static QPolygonF Centred(const QPolygonF& polygon) { return polygon.translated(0.5, 0.5); }

  void DrawPoly(const Record& r) {
    r.Need(1);
    const QPolygonF points = Points(r, 1, static_cast<std::size_t>(std::max<int16_t>(r.I(0), 0)));
    QPainterPath outline;
    outline.addPolygon(Centred(points));
    if (r.function == kPolyline) {
      UseState();
      if (!PenIsNull()) painter_.strokePath(outline, PainterPen());
      return;
    }
    outline.closeSubpath();
    QPainterPath area;
    area.setFillRule(state_.fill_rule);
    area.addPolygon(points);
    FillAndStroke(area, outline);
  }

  void DrawPolyPolygon(const Record& r) {
    r.Need(1);
    const std::size_t polygons = r.U(0);
    r.Need(1 + polygons);
    QPainterPath area, outline;
    area.setFillRule(state_.fill_rule);
    std::size_t next = 1 + polygons;
    for (std::size_t i = 0; i < polygons; ++i) {
      const std::size_t count = r.U(1 + i);
      const QPolygonF points = Points(r, next, count);
      next += 2 * count;
      area.addPolygon(points);
      area.closeSubpath();
      outline.addPolygon(Centred(points));
      outline.closeSubpath();
    }
    FillAndStroke(area, outline);
  }

  void LineTo(QPointF to) {
    UseState();
    if (!PenIsNull()) {
      QPainterPath line(Map(state_.position) + QPointF(0.5, 0.5));
      line.lineTo(Map(to) + QPointF(0.5, 0.5));
      painter_.strokePath(line, PainterPen());
    }
    state_.position = to;
  }

  const Layout& layout_;
  QPainter& painter_;
  std::vector<std::optional<Object>> objects_;
  DcState state_;
  std::vector<DcState> saved_;
};

// Plays the records once onto a surface of one pixel, so that a record too short for
// its parameters is refused when the file is opened, never while the picture is shown.
void CheckRecords(const Layout& layout) {
  QImage surface(1, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&surface);
  Player(layout, painter).Play();
}

}  // namespace

std::unique_ptr<TGraphic> LoadMetafileGraphic(std::span<const uint8_t> file) {
  // The drawing plays from its own copy of the file, which the picture keeps.
  const auto bytes = std::make_shared<const std::vector<uint8_t>>(file.begin(), file.end());
  const auto layout = std::make_shared<const Layout>(ReadLayout(*bytes));
  CheckRecords(*layout);
  return std::make_unique<TMetafile>(
      layout->width, layout->height, [bytes, layout](QPainter& painter) { Player(*layout, painter).Play(); });
}

}  // namespace mosaic
