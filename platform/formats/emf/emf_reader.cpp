// Enhanced metafiles: the header, the chain of records and each record's contents are
// checked here, then libemf2svg turns the records into SVG and Qt's SVG renderer draws
// that. The library trusts the counts and offsets inside records and reads past a
// record that is too short for them, so no record reaches it unchecked.
//
// libemf2svg takes the header's bounds (the extent of what was drawn, in device
// pixels) as the picture's extent and stretches the drawing to it, while the picture
// of an enhanced metafile is its frame. It is therefore given a copy of the file whose
// bounds are the frame expressed in the reference device's pixels.
#include <emf2svg.h>

#include <QByteArray>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/rounding.h"
#include "platform/formats/emf/emf_reader.h"
#include "platform/formats/emf/emf_record_check.h"
#include "platform/formats/metafile_size.h"
#include "platform/graphics/metafile.h"

namespace mosaic {

namespace {

constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr std::size_t kMinHeaderSize = 88;
constexpr std::size_t kRecordHeadSize = 8;
constexpr std::size_t kGuardSize = 4096;

// Offsets in the header record.
constexpr std::size_t kBoundsAt = 8;
constexpr std::size_t kFrameAt = 24;
constexpr std::size_t kSignatureAt = 40;
constexpr std::size_t kBytesAt = 48;
constexpr std::size_t kDescriptionAt = 60;  // character count, then offset
constexpr std::size_t kDevicePixelsAt = 72;
constexpr std::size_t kDeviceMillimetresAt = 80;
constexpr std::size_t kPixelFormatAt = 88;  // size, then offset

[[noreturn]] void Fail(const std::string& reason) { throw EInvalidGraphic(reason); }

struct EmfLayout {
  std::size_t length = 0;  // header and records up to the end record included
  int32_t frame[4] = {};   // left, top, right, bottom in 0.01 mm
  int32_t device_pixels[2] = {};
  int32_t device_millimetres[2] = {};
};

// Checks the header and that every record lies inside the file, up to the end record.
EmfLayout ReadLayout(std::span<const uint8_t> file) {
  if (file.size() < kMinHeaderSize) Fail("Enhanced metafile header is truncated");
  if (ReadU32(file, 0) != kEmrHeader) Fail("Not an enhanced metafile: it does not start with a header record");
  if (ReadU32(file, kSignatureAt) != kSignature) Fail("Not an enhanced metafile: its signature is not \" EMF\"");
  const uint64_t header_size = ReadU32(file, 4);
  if (header_size < kMinHeaderSize || header_size % 4 != 0 || header_size > file.size()) {
    Fail("Enhanced metafile header size " + std::to_string(header_size) + " does not fit the file");
  }
  // The description (UTF-16) and the pixel format, when present, lie in the header.
  const auto inside_header = [header_size](uint64_t offset, uint64_t size) {
    return size == 0 || (offset <= header_size && size <= header_size - offset);
  };
  if (!inside_header(ReadU32(file, kDescriptionAt + 4), 2 * uint64_t{ReadU32(file, kDescriptionAt)}) ||
      (header_size >= kPixelFormatAt + 8 &&
       !inside_header(ReadU32(file, kPixelFormatAt + 4), ReadU32(file, kPixelFormatAt)))) {
    Fail("Enhanced metafile header points past its own end");
  }
  const uint64_t declared = ReadU32(file, kBytesAt);
  if (declared > file.size()) {
    Fail("Enhanced metafile is truncated: its header gives " + std::to_string(declared) + " bytes, the file holds " +
         std::to_string(file.size()));
  }
  EmfLayout layout;
  for (int i = 0; i < 4; ++i) layout.frame[i] = ReadI32(file, kFrameAt + 4 * i);
  if (layout.frame[2] < layout.frame[0] || layout.frame[3] < layout.frame[1]) {
    Fail("Enhanced metafile frame is inverted");
  }
  for (int i = 0; i < 2; ++i) {
    layout.device_pixels[i] = ReadI32(file, kDevicePixelsAt + 4 * i);
    layout.device_millimetres[i] = ReadI32(file, kDeviceMillimetresAt + 4 * i);
    if (layout.device_pixels[i] <= 0 || layout.device_millimetres[i] <= 0) {
      Fail("Enhanced metafile header gives no size for its reference device");
    }
  }
  for (uint64_t at = header_size; at < declared;) {
    if (declared - at < kRecordHeadSize) break;
    const uint32_t type = ReadU32(file, at);
    const uint64_t size = ReadU32(file, at + 4);
    const std::string name = "Enhanced metafile record " + std::to_string(type) + " at byte " + std::to_string(at);
    if (size < kRecordHeadSize || size % 4 != 0) Fail(name + " has a bad size of " + std::to_string(size) + " bytes");
    if (size > declared - at) Fail(name + " of " + std::to_string(size) + " bytes runs past the end of the file");
    CheckEmfRecord(type, file.subspan(at, size), at);
    at += size;
    if (type == kEmrEof) {
      layout.length = at;
      return layout;
    }
  }
  Fail("Enhanced metafile ends without its end-of-file record");
}

// The file up to its end record, with bounds equal to the frame in device pixels and
// the byte count of what is kept.
std::vector<uint8_t> LibraryCopy(std::span<const uint8_t> file, const EmfLayout& layout) {
  std::vector<uint8_t> copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(layout.length));
  // Zeros after the end record: a second guard for a reader that looks a little ahead.
  copy.resize(copy.size() + kGuardSize, 0);
  const auto put = [&copy](std::size_t at, int64_t value) {
    WriteU32(copy, at, static_cast<uint32_t>(static_cast<int32_t>(value)));
  };
  for (int axis = 0; axis < 2; ++axis) {
    // 0.01 mm to reference device pixels.
    const double scale = static_cast<double>(layout.device_pixels[axis]) / (layout.device_millimetres[axis] * 100.0);
    // Kept in the 32-bit range whatever an odd reference device makes of the frame.
    constexpr double kLimit = 1 << 30;
    const double start = std::clamp(NearestWhole(layout.frame[axis] * scale), -kLimit, kLimit);
    const double extent =
        std::clamp(NearestWhole((int64_t{layout.frame[axis + 2]} - layout.frame[axis]) * scale), 1.0, kLimit);
    put(kBoundsAt + 4 * axis, static_cast<int64_t>(start));
    put(kBoundsAt + 8 + 4 * axis, static_cast<int64_t>(start + extent));
  }
  put(kBytesAt, static_cast<int64_t>(layout.length));
  return copy;
}

// `emf` holds `length` bytes of metafile and the guard after them.
QByteArray ConvertToSvg(std::vector<uint8_t>& emf, std::size_t length) {
  generatorOptions options{};
  char empty_namespace[] = "";
  options.nameSpace = empty_namespace;
  options.svgDelimiter = true;
  options.emfplus = false;  // the plain records every EMF+ file also carries suffice
  char* svg = nullptr;
  std::size_t svg_length = 0;
  const int converted = emf2svg(reinterpret_cast<char*>(emf.data()), length, &svg, &svg_length, &options);
  const std::unique_ptr<char, decltype(&std::free)> owned(svg, &std::free);
  if (converted == 0 || svg == nullptr) Fail("Cannot convert enhanced metafile: its records do not decode");
  return QByteArray(svg, static_cast<qsizetype>(svg_length));
}

}  // namespace

std::unique_ptr<TGraphic> LoadEnhancedMetafileGraphic(std::span<const uint8_t> file) {
  const EmfLayout layout = ReadLayout(file);
  // The frame is in hundredths of a millimetre: 2540 to the inch.
  const int32_t width = PixelsAt96Dpi(int64_t{layout.frame[2]} - layout.frame[0], 2540, "Enhanced metafile frame");
  const int32_t height = PixelsAt96Dpi(int64_t{layout.frame[3]} - layout.frame[1], 2540, "Enhanced metafile frame");
  std::vector<uint8_t> copy = LibraryCopy(file, layout);
  // The converted drawing is kept and played at every drawing of a part.
  const auto renderer = std::make_shared<QSvgRenderer>(ConvertToSvg(copy, layout.length));
  if (!renderer->isValid()) Fail("Cannot draw enhanced metafile: its converted drawing does not read");
  return std::make_unique<TMetafile>(
      width, height,
      [renderer, width, height](QPainter& painter) { renderer->render(&painter, QRectF(0, 0, width, height)); });
}

}  // namespace mosaic
