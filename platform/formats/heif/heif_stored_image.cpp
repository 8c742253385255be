#include "platform/formats/heif/heif_stored_image.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace mosaic {

namespace {

// A box's type and body inside `bytes`.
struct Box {
  std::array<char, 4> type{};
  std::span<const uint8_t> body;
  bool Is(const char* name) const { return std::memcmp(type.data(), name, 4) == 0; }
};

uint32_t Big32(std::span<const uint8_t> b, std::size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The boxes one after the other in `bytes`; stops at the first that runs past its end.
std::vector<Box> BoxesIn(std::span<const uint8_t> bytes) {
  std::vector<Box> boxes;
  std::size_t at = 0;
  while (bytes.size() - at >= 8) {
    uint64_t size = Big32(bytes, at);
    std::size_t header = 8;
    if (size == 1) {
      if (bytes.size() - at < 16) break;
      size = uint64_t{Big32(bytes, at + 8)} << 32 | Big32(bytes, at + 12);
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - at;
    }
    if (size < header || size > bytes.size() - at) break;
    Box box;
    std::memcpy(box.type.data(), bytes.data() + at + 4, 4);
    box.body = bytes.subspan(at + header, static_cast<std::size_t>(size) - header);
    boxes.push_back(box);
    at += static_cast<std::size_t>(size);
  }
  return boxes;
}

std::optional<Box> Find(const std::vector<Box>& boxes, const char* type) {
  for (const Box& box : boxes) {
    if (box.Is(type)) return box;
  }
  return std::nullopt;
}

// Reads big-endian fields from a box's body; a read past its end marks it failed.
struct Fields {
  std::span<const uint8_t> bytes;
  std::size_t at = 0;
  bool failed = false;
  uint32_t Read(int count) {
    if (bytes.size() - at < static_cast<std::size_t>(count)) {
      failed = true;
      return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[at++];
    return value;
  }
};

// The 1-based indices into `ipco` of the properties associated with `item`.
std::vector<uint32_t> PropertiesOf(std::span<const uint8_t> ipma, uint32_t item) {
  Fields f{ipma};
  const uint32_t version_flags = f.Read(4);
  const int id_bytes = (version_flags >> 24) < 1 ? 2 : 4;
  const bool wide = (version_flags & 1) != 0;
  const uint32_t entries = f.Read(4);
  for (uint32_t e = 0; e < entries && !f.failed; ++e) {
    const uint32_t id = f.Read(id_bytes);
    const uint32_t count = f.Read(1);
    std::vector<uint32_t> indices;
    for (uint32_t a = 0; a < count && !f.failed; ++a) {
      indices.push_back(wide ? f.Read(2) & 0x7FFF : f.Read(1) & 0x7F);
    }
    if (!f.failed && id == item) return indices;
  }
  return {};
}

// A turn or mirror of the picture as a 2 × 2 matrix on (x, y), y downwards: where a
// pixel's offset from the centre goes when the picture is shown.
using Turn = std::array<int, 4>;
constexpr Turn kUpright = {1, 0, 0, 1};

Turn Then(const Turn& first, const Turn& second) {
  return {second[0] * first[0] + second[1] * first[2], second[0] * first[1] + second[1] * first[3],
          second[2] * first[0] + second[3] * first[2], second[2] * first[1] + second[3] * first[3]};
}

// The eight turns, in the order of EXIF's numbers 1-8.
constexpr std::array<Turn, 8> kExifTurns = {{
    {1, 0, 0, 1},    // 1 upright
    {-1, 0, 0, 1},   // 2 mirrored left to right
    {-1, 0, 0, -1},  // 3 half round
    {1, 0, 0, -1},   // 4 mirrored top to bottom
    {0, 1, 1, 0},    // 5 transposed
    {0, -1, 1, 0},   // 6 a quarter clockwise
    {0, -1, -1, 0},  // 7 transversed
    {0, 1, -1, 0},   // 8 a quarter anticlockwise
}};

// `irot` turns anticlockwise by a quarter `angle` times. `imir` mirrors left to right
// for axis 1 and top to bottom for axis 0, as libheif both writes and shows it (its
// encoder writes axis 1 for EXIF's orientation 2), so that the orientation reported
// here turns the stored rows into the picture libheif and heif-convert show.
std::optional<Turn> TurnOf(const Box& property) {
  if (property.body.empty()) return std::nullopt;
  const uint8_t value = property.body[0];
  if (property.Is("irot")) {
    Turn turn = kUpright;
    for (int i = 0; i < (value & 3); ++i) turn = Then(turn, kExifTurns[7]);
    return turn;
  }
  if (property.Is("imir")) return (value & 1) == 1 ? kExifTurns[1] : kExifTurns[3];
  return std::nullopt;
}

}  // namespace

HeifStoredImage ReadHeifStoredImage(std::span<const uint8_t> file) {
  HeifStoredImage stored;
  const std::optional<Box> meta = Find(BoxesIn(file), "meta");
  if (!meta || meta->body.size() < 4) return stored;
  const std::vector<Box> parts = BoxesIn(meta->body.subspan(4));  // after its version and flags
  const std::optional<Box> pitm = Find(parts, "pitm");
  const std::optional<Box> iprp = Find(parts, "iprp");
  if (!pitm || !iprp) return stored;
  Fields primary{pitm->body};
  const uint32_t version = primary.Read(4) >> 24;
  const uint32_t item = primary.Read(version == 0 ? 2 : 4);
  if (primary.failed) return stored;
  const std::vector<Box> properties_boxes = BoxesIn(iprp->body);
  const std::optional<Box> ipco = Find(properties_boxes, "ipco");
  if (!ipco) return stored;
  const std::vector<Box> properties = BoxesIn(ipco->body);
  Turn turn = kUpright;
  for (const Box& ipma : properties_boxes) {
    if (!ipma.Is("ipma")) continue;
    for (const uint32_t index : PropertiesOf(ipma.body, item)) {
      if (index == 0 || index > properties.size()) continue;
      const Box& property = properties[index - 1];
      if (const std::optional<Turn> step = TurnOf(property)) turn = Then(turn, *step);
      if (property.Is("clap")) stored.cropped = true;
    }
  }
  for (std::size_t n = 0; n < kExifTurns.size(); ++n) {
    if (kExifTurns[n] == turn) stored.orientation = static_cast<int>(n) + 1;
  }
  return stored;
}

}  // namespace mosaic
