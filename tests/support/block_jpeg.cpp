#include "support/block_jpeg.h"

#include <cstdlib>

namespace mosaic {

namespace {

// The entropy-coded data: bits from the most significant, a 0xFF byte followed by a 0,
// the last byte filled with ones. Up to 24 bits at a time.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t bits, int count) {
    pending_ = pending_ << count | (bits & ((uint32_t{1} << count) - 1));
    filled_ += count;
    while (filled_ >= 8) {
      filled_ -= 8;
      const auto byte = static_cast<uint8_t>(pending_ >> filled_);
      out_.push_back(byte);
      if (byte == 0xFF) out_.push_back(0);
    }
    pending_ &= (uint32_t{1} << filled_) - 1;
  }
  void Finish() {
    if (filled_ != 0) Put(0xFF, 8 - filled_);
  }

 private:
  std::vector<uint8_t>& out_;
  uint32_t pending_ = 0;
  int filled_ = 0;
};

int SizeOf(int value) {
  int size = 0;
  for (int magnitude = std::abs(value); magnitude != 0; magnitude >>= 1) ++size;
  return size;
}

// Sixteen symbols of 5 bits each, so that symbol k has the code k: for DC the sizes 0 to
// 15, for AC the end of block (0x00) and a run of no zeros before sizes 1 to 15.
constexpr int kCodeBits = 5;

void PutCoefficient(BitWriter& bits, int value, int symbol) {
  const int size = SizeOf(value);
  bits.Put(static_cast<uint32_t>(symbol), kCodeBits);
  bits.Put(static_cast<uint32_t>(value < 0 ? value + (1 << size) - 1 : value), size);
}

void Segment(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& body) {
  const std::size_t length = body.size() + 2;
  out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> HuffmanTable(uint8_t kind_and_id) {
  std::vector<uint8_t> body = {kind_and_id};
  for (int length = 1; length <= 16; ++length) body.push_back(length == kCodeBits ? 16 : 0);
  for (uint8_t symbol = 0; symbol < 16; ++symbol) body.push_back(symbol);
  return body;
}

// Everything before the coded data of a grey picture of `width` x `height` pixels with
// quantisation 1, a restart marker every `interval` blocks (0: none).
std::vector<uint8_t> GreyHead(int32_t width, int32_t height, int32_t interval) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  std::vector<uint8_t> quantisation(65, 1);
  quantisation[0] = 0;  // 8-bit values, table 0
  Segment(out, 0xDB, quantisation);
  const auto hi = [](int32_t v) { return static_cast<uint8_t>(v >> 8); };
  const auto lo = [](int32_t v) { return static_cast<uint8_t>(v); };
  // One component sampled 1 x 1.
  Segment(out, 0xC0, {8, hi(height), lo(height), hi(width), lo(width), 1, 1, 0x11, 0});
  Segment(out, 0xC4, HuffmanTable(0x00));
  Segment(out, 0xC4, HuffmanTable(0x10));
  if (interval > 0) Segment(out, 0xDD, {hi(interval), lo(interval)});
  Segment(out, 0xDA, {1, 1, 0x00, 0, 63, 0});
  return out;
}

}  // namespace

std::vector<uint8_t> GreyBlockJpeg(int dc, int ac) {
  std::vector<uint8_t> out = GreyHead(8, 8, 0);

  BitWriter bits(out);
  PutCoefficient(bits, dc, SizeOf(dc));
  if (ac != 0) PutCoefficient(bits, ac, SizeOf(ac));
  bits.Put(0, kCodeBits);  // end of block
  bits.Finish();
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

std::vector<uint8_t> FlatBlocksJpeg(int32_t width, int32_t height, int (*dc)(int32_t bx, int32_t by)) {
  const int32_t across = (width + 7) / 8, down = (height + 7) / 8;
  std::vector<uint8_t> out = GreyHead(width, height, across);
  // About 15 bits a block.
  out.reserve(out.size() + static_cast<std::size_t>(across) * static_cast<std::size_t>(down) * 2);
  BitWriter bits(out);
  for (int32_t by = 0; by < down; ++by) {
    if (by > 0) {  // each row of blocks starts again from a DC prediction of 0
      bits.Finish();
      out.insert(out.end(), {0xFF, static_cast<uint8_t>(0xD0 + (by - 1) % 8)});
    }
    int previous = 0;
    for (int32_t bx = 0; bx < across; ++bx) {
      const int value = dc(bx, by);
      PutCoefficient(bits, value - previous, SizeOf(value - previous));
      bits.Put(0, kCodeBits);  // end of block
      previous = value;
    }
  }
  bits.Finish();
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace mosaic
