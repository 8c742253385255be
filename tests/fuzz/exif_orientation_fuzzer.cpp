// Fuzzes ExifOrientation against a second, independently written reading of the same
// rule: after an optional "Exif\0\0", a TIFF header ("II" or "MM", 42, the offset of
// IFD0), then IFD0's entries as far as they lie inside the block; the first entry of
// tag 0x0112 decides: a SHORT with a count of at least 1 whose value is 1 to 8 gives
// that value, anything else 1. The two must agree on every block, and the prefix must
// not change the answer. Marking a block upright changes at most the two bytes of its
// value, after which it reads 1; and the same bytes read as a JPEG file's markers are
// walked inside their bounds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/formats/exif/exif_orientation.h"
#include "platform/formats/jpeg/jpeg_exif.h"

using namespace mosaic;

namespace {

// Reads every value byte by byte from a copy held as unsigned 64-bit positions, so no
// sum can wrap where the reader's checks might.
int Reference(const uint8_t* data, size_t size) {
  if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
    data += 6;
    size -= 6;
  }
  if (size < 8) return 1;
  bool big;
  if (data[0] == 'I' && data[1] == 'I') {
    big = false;
  } else if (data[0] == 'M' && data[1] == 'M') {
    big = true;
  } else {
    return 1;
  }
  auto value = [&](unsigned long long at, int bytes) {
    unsigned long long v = 0;
    for (int i = 0; i < bytes; ++i) {
      const unsigned long long b = data[at + static_cast<unsigned long long>(big ? i : bytes - 1 - i)];
      v = v << 8 | b;
    }
    return v;
  };
  if (value(2, 2) != 42) return 1;
  const unsigned long long ifd = value(4, 4);
  if (ifd + 2 > size) return 1;
  const unsigned long long count = value(ifd, 2);
  for (unsigned long long i = 0; i < count; ++i) {
    const unsigned long long entry = ifd + 2 + 12 * i;
    if (entry + 12 > size) break;
    if (value(entry, 2) != 0x0112) continue;
    if (value(entry + 2, 2) != 3 || value(entry + 4, 4) == 0) return 1;
    const unsigned long long orientation = value(entry + 8, 2);
    return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
  }
  return 1;
}

[[noreturn]] void Fail(const char* what, int got, int expected) {
  std::fprintf(stderr, "ExifOrientation: %s: %d, should be %d\n", what, got, expected);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so the address sanitizer sees a read one byte past the end.
  const std::vector<uint8_t> block(data, data + size);
  const int got = ExifOrientation(block);
  const int expected = Reference(block.data(), block.size());
  if (got != expected) Fail("block", got, expected);
  if (got < 1 || got > 8) Fail("outside 1 to 8", got, 1);
  std::vector<uint8_t> prefixed{'E', 'x', 'i', 'f', 0, 0};
  prefixed.insert(prefixed.end(), block.begin(), block.end());
  const bool had_prefix = size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0;
  if (!had_prefix && ExifOrientation(prefixed) != got) Fail("with the prefix", ExifOrientation(prefixed), got);
  std::vector<uint8_t> marked = block;
  const bool changed = MarkExifUpright(marked);
  if (ExifOrientation(marked) != 1) Fail("marked upright", ExifOrientation(marked), 1);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < size; ++i) differing += marked[i] != block[i];
  if (differing > 2 || (!changed && differing != 0)) Fail("bytes changed by the mark", static_cast<int>(differing), 2);
  const int in_jpeg = JpegOrientation(block);
  if (in_jpeg < 1 || in_jpeg > 8) Fail("JPEG file outside 1 to 8", in_jpeg, 1);
  return 0;
}
