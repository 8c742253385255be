/*
 * Vets one metafile record at a time, so that a renderer which trusts the counts and offsets
 * inside it stays within its bytes. A record is first held to the smallest size of its type; that
 * makes its count and offset fields readable, and a switch on the type then works out how much
 * data they claim. Counts followed directly by their data become a required record length, while
 * offset and size pairs must land inside the record. The first mismatch raises EInvalidGraphic
 * with the record's type and file position; a record that passes leaves no result behind.
 */
#include "platform/formats/emf/emf_record_check.h"

#include <array>
#include <string>

#include "platform/base/byte_order.h"
#include "platform/base/errors.h"
#include "platform/graphics/dib_row.h"
#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

namespace {

// The smallest size of each record type, its fixed part with the 8-byte type and
// size; 0 for types without records of their own (8 applies).
constexpr std::array<uint16_t, 123> kFixedSize = {
    0,  88, 28,  28, 28,  28, 28,  32,  32,  16,   // 0-9
    16, 16, 16,  16, 20,  20, 12,  12,  12,  12,   // 10-19
    12, 12, 12,  32, 12,  12, 16,  16,  8,   24,   // 20-29
    24, 24, 24,  8,  12,  32, 36,  12,  28,  24,   // 30-39
    12, 28, 24,  24, 32,  40, 40,  40,  12,  16,   // 40-49
    20, 16, 8,   24, 16,  40, 28,  12,  12,  8,    // 50-59
    8,  8,  24,  24, 24,  8,  8,   12,  8,   0,    // 60-69
    12, 32, 40,  28, 28,  16, 100, 108, 128, 140,  // 70-79
    76, 80, 104, 76, 76,  28, 28,  28,  28,  28,   // 80-89
    32, 32, 28,  32, 32,  52, 40,  40,  12,  340,  // 90-99
    12, 12, 12,  28, 48,  16, 16,  0,   36,  16,   // 100-109
    20, 24, 20,  20, 108, 12, 108, 0,   36,  12,   // 110-119
    16, 24, 608,                                   // 120-122
};

// Each type listed here has a case in Run because its length depends on its own fields; other
// types are held to the fixed size alone.
enum : uint32_t {
  kPolyBezier = 2,
  kPolygon = 3,
  kPolyline = 4,
  kPolyBezierTo = 5,
  kPolyLineTo = 6,
  kPolyPolyline = 7,
  kPolyPolygon = 8,
  kCreatePalette = 49,
  kSetPaletteEntries = 50,
  kPolyDraw = 56,
  kGdiComment = 70,
  kFillRgn = 71,
  kFrameRgn = 72,
  kInvertRgn = 73,
  kPaintRgn = 74,
  kExtSelectClipRgn = 75,
  kBitBlt = 76,
  kStretchBlt = 77,
  kMaskBlt = 78,
  kPlgBlt = 79,
  kSetDiBitsToDevice = 80,
  kStretchDiBits = 81,
  kExtTextOutA = 83,
  kExtTextOutW = 84,
  kPolyBezier16 = 85,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyBezierTo16 = 88,
  kPolyLineTo16 = 89,
  kPolyPolyline16 = 90,
  kPolyPolygon16 = 91,
  kPolyDraw16 = 92,
  kCreateMonoBrush = 93,
  kCreateDibPatternBrush = 94,
  kExtCreatePen = 95,
  kPolyTextOutA = 96,
  kPolyTextOutW = 97,
  kSmallTextOut = 108,
  kAlphaBlend = 114,
  kTransparentBlt = 116,
  kGradientFill = 118,
};

// Holds a view of the caller's bytes, not a copy, so it must not outlive them. The position serves
// only the error messages.
class RecordCheck {
 public:
  RecordCheck(uint32_t type, std::span<const uint8_t> record, uint64_t at) : type_(type), record_(record), at_(at) {}

  // The fixed size has to be tested first: the helpers read their counts at set offsets without a
  // test of their own. Types past the table's end skip that test and fall to the default case.
  void Run() const {
    if (type_ < kFixedSize.size()) Need(kFixedSize[type_]);
    switch (type_) {
      case kPolyBezier:
      case kPolygon:
      case kPolyline:
      case kPolyBezierTo:
      // The point count is at 24 and the points begin at 28, 8 bytes each here and 4 in the 16-bit
      // forms: three points need 52 or 40 bytes.
      case kPolyLineTo: Need(28 + 8 * U32(24)); break;
      case kPolyBezier16:
      case kPolygon16:
      case kPolyline16:
      case kPolyBezierTo16:
      case kPolyLineTo16: Need(28 + 4 * U32(24)); break;
      case kPolyPolyline:
      case kPolyPolygon: PolyPolygon(8); break;
      case kPolyPolyline16:
      case kPolyPolygon16: PolyPolygon(4); break;
      // Nine bytes a point: 8 of coordinates and 1 for the point's type. The 16-bit form takes 4 +
      // 1.
      case kPolyDraw: Need(28 + 9 * U32(24)); break;
      case kPolyDraw16: Need(28 + 5 * U32(24)); break;
      case kCreatePalette: Need(16 + 4 * uint64_t{ReadU16(record_, 14)}); break;
      case kSetPaletteEntries: Need(20 + 4 * U32(16)); break;
      case kGdiComment: Need(12 + U32(8)); break;
      case kFillRgn: Region(32, 24); break;
      case kFrameRgn: Region(40, 24); break;
      case kInvertRgn:
      case kPaintRgn: Region(28, 24); break;
      case kExtSelectClipRgn: Region(16, 8); break;
      case kBitBlt:
      case kStretchBlt:
      case kAlphaBlend:
      case kTransparentBlt: Bitmap(84); break;
      case kMaskBlt:
        // The source bitmap comes first, then the mask, whose four fields start at 112 and end at
        // 128, this type's fixed size.
        Bitmap(84);
        Bitmap(112);
        break;
      case kPlgBlt:
        Bitmap(96);
        Bitmap(124);
        break;
      case kSetDiBitsToDevice:
      case kStretchDiBits: Bitmap(48); break;
      case kCreateMonoBrush:
      case kCreateDibPatternBrush: Bitmap(16); break;
      case kExtCreatePen:
        // The brush bitmap is optional, and the style entries counted at 48 follow the fixed part
        // whether or not there is one.
        Bitmap(12);
        Need(52 + 4 * U32(48));
        break;
      case kExtTextOutA: Text(36, 1); break;
      case kExtTextOutW: Text(36, 2); break;
      case kPolyTextOutA:
      case kPolyTextOutW: PolyText(); break;
      case kSmallTextOut: SmallText(); break;
      case kGradientFill: Gradient(); break;
      default: break;
    }
  }

 private:
  // Widened to 64 bits so that multiplying a count by an element size does not wrap to a small
  // number that would pass.
  uint64_t U32(uint64_t at) const { return ReadU32(record_, at); }

  [[noreturn]] void Fail(const std::string& what) const {
    throw EInvalidGraphic("Enhanced metafile record " + std::to_string(type_) + " at byte " + std::to_string(at_) +
                          " " + what);
  }

  // The record must hold `size` bytes; reads below stay within them.
  void Need(uint64_t size) const {
    if (size > record_.size()) Fail("is too short for its contents");
  }

  // Subtracts instead of adding, so the comparison cannot wrap. Even an empty block needs an
  // offset no greater than the record's size.
  void Within(uint64_t offset, uint64_t size) const {
    if (offset > record_.size() || size > record_.size() - offset) Fail("points past its own end");
  }

  // Polygon counts, then points of `point_size` bytes; the polygons use no more
  // points than the record holds.
  void PolyPolygon(uint64_t point_size) const {
    // Two 16-bit polygons of 3 and 4 points need 32 + 8 + 28 = 68 bytes and use 7 points. The
    // length test comes before the loop, which keeps the count reads inside the record; spare
    // points are accepted.
    const uint64_t polygons = U32(24), points = U32(28);
    Need(32 + 4 * polygons + point_size * points);
    uint64_t used = 0;
    for (uint64_t i = 0; i < polygons; ++i) used += U32(32 + 4 * i);
    if (used > points) Fail("draws more points than it holds");
  }

  // Region data: a 32-byte header and its rectangles.
  void Region(uint64_t fixed, uint64_t size_at) const {
    // Size 0 means no region and is accepted. Otherwise the rectangle count, 8 bytes into the
    // region header, must fit the stated size: two rectangles need 32 + 2 * 16 = 64 bytes.
    const uint64_t size = U32(size_at);
    Need(fixed + size);
    if (size == 0) return;
    if (size < 32) Fail("holds a region too short for its header");
    if (32 + 16 * U32(fixed + 8) > size) Fail("holds a region with more rectangles than it has room for");
  }

  // A device-independent bitmap given by its header's and its pixels' offsets and
  // sizes at `at`: both lie in the record, and uncompressed pixels fill their rows.
  void Bitmap(uint64_t at) const {
    const uint64_t info = U32(at), info_size = U32(at + 4), bits = U32(at + 8), bits_size = U32(at + 12);
    Within(info, info_size);
    Within(bits, bits_size);
    // No header means the record carries no bitmap, as in a blit without a source.
    if (info_size == 0) return;
    if (info_size < 40 || U32(info) < 40 || U32(info) > info_size) Fail("holds a bitmap header that does not fit");
    const int64_t width = ReadI32(record_, info + 4), height = ReadI32(record_, info + 8);
    const uint64_t bit_count = ReadU16(record_, info + 14), compression = U32(info + 16);
    // Limits both sides before the row arithmetic below; a negative height is allowed and marks
    // top-down rows.
    if (width < 0 || width > kMaxPictureSide || height < -kMaxPictureSide || height > kMaxPictureSide) {
      Fail("holds a bitmap of a bad size");
    }
    // Uncompressed pixels (BI_RGB, BI_BITFIELDS): a known depth, the colour table or
    // the three masks after the header, and rows padded to 4 bytes.
    if (compression == 0 || compression == 3) {
      if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32) {
        Fail("holds a bitmap of an unknown depth");
      }
      const uint64_t used = U32(info + 32);
      // A colour count of 0 stands for the full table: at 8 bits that is 256 entries, so with a
      // 40-byte header the block must hold at least 1064 bytes. Headers longer than 40 bytes
      // contain the masks themselves.
      const uint64_t colours = bit_count <= 8 ? (used != 0 ? used : uint64_t{1} << bit_count) : 0;
      const uint64_t masks = compression == 3 && U32(info) == 40 ? 12 : 0;
      if (U32(info) + 4 * colours + masks > info_size) Fail("holds a bitmap whose colour table does not fit");
      // For example, 10 pixels at 24 bits take 30 bytes, padded to 32, so 5 rows need 160.
      const uint64_t stride = DibRowBytes(static_cast<uint64_t>(width), bit_count);
      if (stride * static_cast<uint64_t>(height < 0 ? -height : height) > bits_size) {
        Fail("holds fewer bitmap pixels than its size needs");
      }
    }
  }

  // An EMRTEXT at `at`: its characters of `char_size` bytes and their spacing.
  void Text(uint64_t at, uint64_t char_size) const {
    // Reads up to 40 bytes past `at`, which the caller has already required. The string and
    // spacing offsets count from the start of the record, not from this structure.
    const uint64_t chars = U32(at + 8), string = U32(at + 12), options = U32(at + 16), spacing = U32(at + 36);
    Within(string, chars * char_size);
    const uint64_t per_char = (options & 0x2000) != 0 ? 8 : 4;  // ETO_PDY: x and y spacing
    Within(spacing, chars * per_char);
  }

  void PolyText() const {
    const uint64_t strings = U32(36);
    // Requires the whole array of 40-byte text structures before the loop reads them; each one's
    // string and spacing are then checked separately.
    Need(40 + 40 * strings);
    const uint64_t char_size = type_ == kPolyTextOutA ? 1 : 2;
    for (uint64_t i = 0; i < strings; ++i) Text(40 + 40 * i, char_size);
  }

  void SmallText() const {
    const uint64_t chars = U32(16), options = U32(20);
    const uint64_t bounds = (options & 0x100) != 0 ? 0 : 16;    // ETO_NO_RECT leaves the bounds out
    const uint64_t char_size = (options & 0x200) != 0 ? 1 : 2;  // ETO_SMALL_CHARS: 8-bit characters
    // Ten characters need 36 + 16 + 20 = 72 bytes with no options set, and 46 with both flags.
    Need(36 + bounds + chars * char_size);
  }

  // Vertices, then triangles (three indices) or rectangles (two), every index naming
  // a vertex.
  void Gradient() const {
    const uint64_t vertices = U32(24), shapes = U32(28), mode = U32(32);
    const uint64_t indices = mode == 2 ? 3 : 2;  // GRADIENT_FILL_TRIANGLE
    // Four vertices and two triangles need 36 + 64 + 24 = 124 bytes. This also limits the loop
    // below to indices the record holds. An index must be less than the vertex count, so with no
    // vertices a single shape already fails.
    Need(36 + 16 * vertices + 4 * indices * shapes);
    for (uint64_t i = 0; i < indices * shapes; ++i) {
      if (U32(36 + 16 * vertices + 4 * i) >= vertices) Fail("names a vertex it does not hold");
    }
  }

  uint32_t type_;
  std::span<const uint8_t> record_;
  uint64_t at_;
};

}  // namespace

// Expects exactly one record, its 8-byte type and size included, already cut to its stated size;
// ReadLayout does this before calling.
void CheckEmfRecord(uint32_t type, std::span<const uint8_t> record, uint64_t at) {
  RecordCheck(type, record, at).Run();
}

}  // namespace mosaic
