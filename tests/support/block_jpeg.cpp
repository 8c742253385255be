#include "support/block_jpeg.h"

#include <cstdlib>

namespace mosaic {

namespace {

// The entropy-coded data: bits from the most significant, a 0xFF byte followed by a 0,
// the last byte filled with ones.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      pending_ = static_cast<uint8_t>(pending_ << 1 | (bits >> i & 1));
      if (++filled_ == 8) Flush();
    }
  }
  void Finish() {
    while (filled_ != 0) Put(1, 1);
  }

 private:
  void Flush() {
    out_.push_back(pending_);
    if (pending_ == 0xFF) out_.push_back(0);
    pending_ = 0;
    filled_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint8_t pending_ = 0;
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

}  // namespace

std::vector<uint8_t> GreyBlockJpeg(int dc, int ac) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  std::vector<uint8_t> quantisation(65, 1);
  quantisation[0] = 0;  // 8-bit values, table 0
  Segment(out, 0xDB, quantisation);
  Segment(out, 0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});  // 8 x 8, one component sampled 1 x 1
  Segment(out, 0xC4, HuffmanTable(0x00));
  Segment(out, 0xC4, HuffmanTable(0x10));
  Segment(out, 0xDA, {1, 1, 0x00, 0, 63, 0});

  BitWriter bits(out);
  PutCoefficient(bits, dc, SizeOf(dc));
  if (ac != 0) PutCoefficient(bits, ac, SizeOf(ac));
  bits.Put(0, kCodeBits);  // end of block
  bits.Finish();
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace mosaic
