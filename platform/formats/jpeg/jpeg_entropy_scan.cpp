#include "platform/formats/jpeg/jpeg_entropy_scan.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/formats/jpeg/jpeg_session.h"
#include "platform/system/worker_threads.h"

namespace mosaic {

namespace {

// Codes of up to this many bits are decoded by one look-up; longer ones (rare) by
// libjpeg's search over the code lengths.
constexpr int kLookBits = 10;
constexpr int kMaxCodeBits = 16;
constexpr int kMaxBlocksInMcu = 10;  // libjpeg refuses larger MCUs
constexpr int kMaxDcCategory = 15;   // libjpeg refuses larger DC symbols
// The band data is made this many bytes at a time.
constexpr std::size_t kBandDataBytes = JpegEntropyScan::kBandDataBytes;

// One Huffman table, for decoding and for coding DC values again.
struct HuffmanTable {
  // By the next kLookBits bits: the length of the code they begin (0: a longer code, or
  // none) and its symbol.
  std::array<uint8_t, std::size_t{1} << kLookBits> length{};
  std::array<uint8_t, std::size_t{1} << kLookBits> symbol{};
  std::array<int32_t, kMaxCodeBits + 1> max_code{};  // the largest code of each length, -1: none
  std::array<int32_t, kMaxCodeBits + 1> value_offset{};
  std::array<uint8_t, 256> values{};
  int value_count = 0;
  // By the next kLookBits bits, for skipping codes fast: the bits a code and its extra
  // bits take (low byte) and, for an AC code, how far it moves along the block (high
  // byte, 64 for the end of the block); 0 where the code is longer.
  std::array<uint16_t, std::size_t{1} << kLookBits> skip{};
  // The code of each symbol, to code it again; length 0: the table has none.
  std::array<uint16_t, 256> code_of{};
  std::array<uint8_t, 256> code_length{};
};

// How a code moves along a block: a coefficient after a run of zeros, a run of 16
// zeros (0xF0), or, for a size 0 with any other run, the end of the block, as libjpeg
// reads them. A DC code moves by one.
int AdvanceOf(int symbol, bool dc) {
  if (dc) return 1;
  const int size = symbol & 15;
  const int run = symbol >> 4;
  if (size != 0) return run + 1;
  return run == 15 ? 16 : 64;
}

uint16_t SkipEntry(int length, int symbol, bool dc) {
  return static_cast<uint16_t>((length + (symbol & 15)) | AdvanceOf(symbol, dc) << 8);
}

// The table as libjpeg derives it, or none where libjpeg refuses the table (too many
// codes, a DC symbol over 15, a length whose codes overflow it).
std::optional<HuffmanTable> BuildTable(const JHUFF_TBL* source, bool dc) {
  if (source == nullptr) return std::nullopt;
  HuffmanTable table;
  for (int length = 1; length <= kMaxCodeBits; ++length) table.value_count += source->bits[length];
  if (table.value_count > 256) return std::nullopt;
  for (int i = 0; i < table.value_count; ++i) {
    table.values[static_cast<std::size_t>(i)] = source->huffval[i];
    if (dc && source->huffval[i] > kMaxDcCategory) return std::nullopt;
  }
  int32_t code = 0;
  int next = 0;
  for (int length = 1; length <= kMaxCodeBits; ++length) {
    const int count = source->bits[length];
    table.value_offset[static_cast<std::size_t>(length)] = next - code;
    for (int i = 0; i < count; ++i, ++next, ++code) {
      // A code past the length's range fails libjpeg's check below anyway; caught here
      // before it indexes the lookup tables.
      if (code >= (int32_t{1} << length)) return std::nullopt;
      const uint8_t symbol = table.values[static_cast<std::size_t>(next)];
      if (table.code_length[symbol] == 0) {
        table.code_of[symbol] = static_cast<uint16_t>(code);
        table.code_length[symbol] = static_cast<uint8_t>(length);
      }
      if (length <= kLookBits) {
        const auto first = static_cast<std::size_t>(code) << (kLookBits - length);
        const std::size_t span = std::size_t{1} << (kLookBits - length);
        std::fill_n(table.length.begin() + static_cast<std::ptrdiff_t>(first), span, static_cast<uint8_t>(length));
        std::fill_n(table.symbol.begin() + static_cast<std::ptrdiff_t>(first), span, symbol);
        std::fill_n(table.skip.begin() + static_cast<std::ptrdiff_t>(first), span, SkipEntry(length, symbol, dc));
      }
    }
    table.max_code[static_cast<std::size_t>(length)] = count > 0 ? code - 1 : -1;
    // libjpeg's own check: the codes of a length must leave the all-ones code free.
    if (code >= (int32_t{1} << length)) return std::nullopt;
    code <<= 1;
  }
  return table;
}

// The coded data from a byte of the file on, without its stuffed bytes, in a 64-bit
// buffer whose top bits come next. The data ends at a marker (0xFF, any fill bytes 0xFF,
// then a byte other than 0) or at the end of the file; past it the buffer holds zeros
// and `count` goes below zero once bits past the end are taken.
class CodedBits {
 public:
  CodedBits(const JpegChunkAt& chunk_at, std::size_t offset)
      : chunk_at_(chunk_at), chunk_offset_(offset), start_(offset) {}

  uint64_t buffer = 0;
  int count = 0;
  bool ended = false;
  bool at_marker = false;      // the data ended at a marker, not at the end of the file
  std::size_t end_offset = 0;  // where: the marker's first byte

  // At least 57 bits in the buffer, unless the data has ended: eight bytes at once while
  // none of them is 0xFF, then byte by byte.
  [[gnu::always_inline]] void Fill() {
    // Nothing after the data's end is data, even where the chunk goes on.
    if (count > 56 || ended) return;
    if (position_ + 8 <= chunk_.size()) {
      uint64_t word = 0;
      std::memcpy(&word, chunk_.data() + position_, sizeof word);
      word = __builtin_bswap64(word);
      const uint64_t inverted = ~word;
      if (((inverted - 0x0101010101010101) & ~inverted & 0x8080808080808080) == 0) {
        const int bytes = (64 - count) >> 3;
        buffer |= (bytes == 8 ? word : word >> (64 - 8 * bytes)) << (64 - count - 8 * bytes);
        loaded_ += static_cast<uint64_t>(bytes);
        position_ += static_cast<std::size_t>(bytes);
        count += 8 * bytes;
        return;
      }
    }
    FillSlowly();
  }

  void Skip(int bits) {
    buffer <<= bits;
    count -= bits;
  }

  // The next `bits` (1 to 56) bits as a number.
  uint64_t Take(int bits) {
    if (count < bits) Fill();
    const uint64_t value = buffer >> (64 - bits);
    Skip(bits);
    return value;
  }

  // Data bits taken since the first byte.
  uint64_t Taken() const { return loaded_ * 8 - static_cast<uint64_t>(static_cast<int64_t>(count)); }
  uint64_t Loaded() const { return loaded_; }

  // Where the data byte of number `index` (one of the last eight loaded) begins: after
  // the bytes before it and the extra bytes of the stuffed ones among them.
  std::size_t OffsetOf(uint64_t index) const {
    std::size_t extra = extra_;
    for (const Stuffed& stuffed : stuffed_) {
      if (stuffed.extra != 0 && stuffed.index >= index) extra -= stuffed.extra;
    }
    return start_ + static_cast<std::size_t>(index) + extra;
  }

 private:
  // A data byte 0xFF coded as 0xFF, fill bytes 0xFF, 0: its number and its extra bytes.
  struct Stuffed {
    uint64_t index = 0;
    std::size_t extra = 0;
  };

  [[gnu::noinline]] void FillSlowly() {
    while (count <= 56 && !ended) {
      const std::size_t at = chunk_offset_ + position_;
      uint8_t byte = 0;
      if (position_ < chunk_.size() && chunk_[position_] != 0xFF) {
        byte = chunk_[position_++];
      } else if (!SlowByte(at, byte)) {
        break;
      } else if (byte == 0xFF) {
        const std::size_t extra = chunk_offset_ + position_ - at - 1;
        stuffed_[stuffed_count_++ & 15] = Stuffed{loaded_, extra};
        extra_ += extra;
      }
      ++loaded_;
      buffer |= uint64_t{byte} << (56 - count);
      count += 8;
    }
  }

  // One raw byte of the file, a new chunk when needed; false at the end of the file.
  bool Raw(uint8_t& byte) {
    while (position_ >= chunk_.size()) {
      chunk_offset_ += chunk_.size();
      position_ = 0;
      chunk_ = chunk_at_(chunk_offset_);
      if (chunk_.empty()) return false;
    }
    byte = chunk_[position_++];
    return true;
  }

  // The data byte that begins at `at` in the slow cases: the end of a chunk, a stuffed
  // 0xFF (0xFF, any fill bytes 0xFF, 0), a marker or the end of the file (which end the
  // data, as libjpeg's bit reader ends it).
  bool SlowByte(std::size_t at, uint8_t& byte) {
    if (!Raw(byte)) return End(at, false);
    if (byte != 0xFF) return true;
    uint8_t next = 0;
    do {
      if (!Raw(next)) return End(at, false);
    } while (next == 0xFF);
    if (next != 0) return End(at, true);
    return true;
  }

  bool End(std::size_t at, bool marker) {
    ended = true;
    at_marker = marker;
    end_offset = at;
    return false;
  }

  const JpegChunkAt& chunk_at_;
  std::span<const uint8_t> chunk_;
  std::size_t chunk_offset_ = 0;
  std::size_t position_ = 0;
  uint64_t loaded_ = 0;
  std::size_t start_ = 0;
  std::size_t extra_ = 0;  // extra bytes of the stuffed data bytes so far
  std::array<Stuffed, 16> stuffed_{};  // the last ones
  uint64_t stuffed_count_ = 0;
};

// The next code of `table`: its length (0: no code of the table begins here) and symbol.
struct Code {
  int length = 0;
  int symbol = 0;
};

[[gnu::noinline]] Code PeekCode(const CodedBits& bits, const HuffmanTable& table) {
  const auto look = static_cast<std::size_t>(bits.buffer >> (64 - kLookBits));
  if (table.length[look] != 0) return Code{table.length[look], table.symbol[look]};
  for (int length = kLookBits + 1; length <= kMaxCodeBits; ++length) {
    const auto code = static_cast<int32_t>(bits.buffer >> (64 - length));
    if (code <= table.max_code[static_cast<std::size_t>(length)]) {
      const int index = code + table.value_offset[static_cast<std::size_t>(length)];
      if (index < 0 || index >= table.value_count) return Code{};
      return Code{length, table.values[static_cast<std::size_t>(index)]};
    }
  }
  return Code{};
}

// A coefficient of `category` bits as libjpeg extends it: the low half negative.
int32_t Extend(uint32_t bits, int category) {
  if (category == 0) return 0;
  const auto value = static_cast<int32_t>(bits);
  return value < (int32_t{1} << (category - 1)) ? value - (int32_t{1} << category) + 1 : value;
}

int CategoryOf(int32_t value) {
  auto magnitude = static_cast<uint32_t>(value < 0 ? -static_cast<int64_t>(value) : value);
  int category = 0;
  for (; magnitude != 0; magnitude >>= 1) ++category;
  return category;
}

// The AC codes of a block after its DC, skipped; false at a code no table holds.
[[gnu::always_inline]] inline bool SkipAc(CodedBits& bits, const HuffmanTable& table) {
  // The same walk as libjpeg's: a run and a size, a size 0 ending the block but for a
  // run of 16 zeros (0xF0); a run past the block's end ends it too.
  for (int k = 1; k < 64;) {
    if (bits.count < 32) bits.Fill();
    const uint16_t entry = table.skip[static_cast<std::size_t>(bits.buffer >> (64 - kLookBits))];
    if (entry != 0) {
      bits.Skip(entry & 0xFF);
      k += entry >> 8;
      continue;
    }
    const Code code = PeekCode(bits, table);
    if (code.length == 0) return false;
    bits.Skip(code.length + (code.symbol & 15));
    k += AdvanceOf(code.symbol, false);
  }
  return true;
}

// A DC difference; false at a code no table holds.
[[gnu::always_inline]] inline bool TakeDc(CodedBits& bits, const HuffmanTable& table, int32_t& difference) {
  if (bits.count < 32) bits.Fill();
  const auto look = static_cast<std::size_t>(bits.buffer >> (64 - kLookBits));
  const Code code = table.length[look] != 0 ? Code{table.length[look], table.symbol[look]} : PeekCode(bits, table);
  if (code.length == 0) return false;
  bits.Skip(code.length);
  difference = code.symbol == 0 ? 0 : Extend(static_cast<uint32_t>(bits.Take(code.symbol)), code.symbol);
  return true;
}

// A DC value the band's table can code again: a category of 15 or fewer bits that the
// table has a code for.
bool Codable(const HuffmanTable& table, int32_t value) {
  const int category = CategoryOf(value);
  return category <= kMaxDcCategory && table.code_length[static_cast<std::size_t>(category)] != 0;
}

// Coded bits written out with 0xFF bytes stuffed, as an encoder writes them, into a
// buffer with room for at least 16 bytes more than are used.
class StuffedWriter {
 public:
  explicit StuffedWriter(std::vector<uint8_t>& out) : out_(out) {}

  // The low `bits` (0 to 56) bits of `value`. The whole bytes they complete go out at
  // once when none of them is 0xFF.
  void Put(uint64_t value, int bits) {
    if (bits == 0) return;
    pending_ = pending_ << bits | (value & ((uint64_t{1} << bits) - 1));
    pending_bits_ += bits;
    const int bytes = pending_bits_ / 8;
    if (bytes == 0) return;
    const uint64_t top = pending_ >> (pending_bits_ - 8 * bytes) << (64 - 8 * bytes);
    const uint64_t inverted = ~top;
    if (((inverted - 0x0101010101010101) & ~inverted & 0x8080808080808080) == 0) {
      const uint64_t in_order = __builtin_bswap64(top);
      std::memcpy(out_.data() + used, &in_order, sizeof in_order);
      used += static_cast<std::size_t>(bytes);
      pending_bits_ -= 8 * bytes;
      return;
    }
    while (pending_bits_ >= 8) {
      pending_bits_ -= 8;
      const auto byte = static_cast<uint8_t>(pending_ >> pending_bits_);
      out_[used++] = byte;
      if (byte == 0xFF) out_[used++] = 0;
    }
  }

  // Fills the last byte with 1-bits.
  void PadToByte() {
    if (pending_bits_ != 0) Put(0xFF, 8 - pending_bits_);
  }

  std::size_t used = 0;  // bytes of the buffer written

 private:
  std::vector<uint8_t>& out_;
  uint64_t pending_ = 0;
  int pending_bits_ = 0;
};

}  // namespace

struct JpegEntropyScan::Scan {
  struct Block {
    int component = 0;  // in the scan's order
    bool first = false;  // the component's first block in the MCU
    const HuffmanTable* dc = nullptr;
    const HuffmanTable* ac = nullptr;
  };
  std::array<HuffmanTable, NUM_HUFF_TBLS> dc_tables{};
  std::array<HuffmanTable, NUM_HUFF_TBLS> ac_tables{};
  std::vector<Block> blocks;  // of one MCU, in order
  int components = 0;
  int64_t mcus_per_row = 0;
  int64_t mcu_rows = 0;
};

namespace {

// The MCU geometry and tables of a file that qualifies; none otherwise.
std::shared_ptr<JpegEntropyScan::Scan> ScanOf(const jpeg_decompress_struct& header) {
  if (header.progressive_mode || header.arith_code || header.restart_interval != 0 ||
      header.comps_in_scan != header.num_components || header.comps_in_scan < 1 ||
      header.comps_in_scan > MAX_COMPS_IN_SCAN || header.max_h_samp_factor < 1 || header.max_v_samp_factor < 1) {
    return nullptr;
  }
  auto scan = std::make_shared<JpegEntropyScan::Scan>();
  scan->components = header.comps_in_scan;
  std::array<bool, NUM_HUFF_TBLS> dc_built{};
  std::array<bool, NUM_HUFF_TBLS> ac_built{};
  for (int c = 0; c < header.comps_in_scan; ++c) {
    const jpeg_component_info* component = header.cur_comp_info[c];
    if (component == nullptr || component->dc_tbl_no < 0 || component->dc_tbl_no >= NUM_HUFF_TBLS ||
        component->ac_tbl_no < 0 || component->ac_tbl_no >= NUM_HUFF_TBLS) {
      return nullptr;
    }
    const auto dc = static_cast<std::size_t>(component->dc_tbl_no);
    const auto ac = static_cast<std::size_t>(component->ac_tbl_no);
    if (!dc_built[dc]) {
      std::optional<HuffmanTable> table = BuildTable(header.dc_huff_tbl_ptrs[dc], true);
      if (!table) return nullptr;
      scan->dc_tables[dc] = *table;
      dc_built[dc] = true;
    }
    if (!ac_built[ac]) {
      std::optional<HuffmanTable> table = BuildTable(header.ac_huff_tbl_ptrs[ac], false);
      if (!table) return nullptr;
      scan->ac_tables[ac] = *table;
      ac_built[ac] = true;
    }
    // One component is coded block by block; several in MCUs of each one's sampling.
    const int blocks = header.comps_in_scan == 1 ? 1 : component->h_samp_factor * component->v_samp_factor;
    for (int b = 0; b < blocks; ++b) {
      scan->blocks.push_back(JpegEntropyScan::Scan::Block{c, b == 0, &scan->dc_tables[dc], &scan->ac_tables[ac]});
    }
  }
  if (scan->blocks.empty() || scan->blocks.size() > kMaxBlocksInMcu) return nullptr;
  const int64_t mcu_width = header.comps_in_scan == 1 ? DCTSIZE : int64_t{header.max_h_samp_factor} * DCTSIZE;
  const int64_t mcu_height = header.comps_in_scan == 1 ? DCTSIZE : int64_t{header.max_v_samp_factor} * DCTSIZE;
  scan->mcus_per_row = (int64_t{header.image_width} + mcu_width - 1) / mcu_width;
  scan->mcu_rows = (int64_t{header.image_height} + mcu_height - 1) / mcu_height;
  if (scan->mcus_per_row < 1 || scan->mcu_rows < 1) return nullptr;
  return scan;
}

// The data of a band re-made from a point, a chunk at a time (see the header).
class BandDataMaker {
 public:
  // `end_marker`: the data stops at `end_bit` with an end marker, not the file's tail.
  BandDataMaker(std::shared_ptr<const JpegEntropyScan::Scan> scan, const JpegEntropyPoint& point, uint64_t end_bit,
                std::size_t marker_offset, JpegChunkAt file, bool end_marker)
      : scan_(std::move(scan)),
        point_(point),
        end_bit_(end_bit),
        tail_offset_(marker_offset),
        end_marker_(end_marker),
        file_(std::move(file)),
        bits_(file_, point.byte) {
    out_.resize(kBandDataBytes + 64);
  }
  BandDataMaker(const BandDataMaker&) = delete;
  BandDataMaker& operator=(const BandDataMaker&) = delete;

  std::span<const uint8_t> Next() {
    StuffedWriter& writer = writer_;
    writer.used = 0;
    if (!first_done_) {
      first_done_ = true;
      if (!RewriteFirstMcu(writer)) return {};  // the decoder then meets the end of its data
    }
    while (copy_left_ > 0 && writer.used < kBandDataBytes) {
      const int bits = static_cast<int>(std::min<uint64_t>(copy_left_, 56));
      writer.Put(bits_.Take(bits), bits);
      copy_left_ -= static_cast<uint64_t>(bits);
    }
    if (copy_left_ == 0 && !padded_) {
      padded_ = true;
      writer.PadToByte();
    }
    if (writer.used != 0) return std::span<const uint8_t>(out_.data(), writer.used);
    if (end_marker_) {
      static constexpr uint8_t kEnd[2] = {0xFF, JPEG_EOI};
      if (end_given_) return {};
      end_given_ = true;
      return kEnd;
    }
    // The rest of the file from the marker that ends the scan, as it is.
    const std::span<const uint8_t> tail = file_(tail_offset_);
    tail_offset_ += tail.size();
    return tail;
  }

 private:
  // The band's first MCU: each component's first DC difference coded again as the whole
  // value, every other code copied.
  bool RewriteFirstMcu(StuffedWriter& writer) {
    bits_.Fill();
    bits_.Skip(point_.bit);
    for (const JpegEntropyScan::Scan::Block& block : scan_->blocks) {
      if (bits_.count < 32) bits_.Fill();
      Code code = PeekCode(bits_, *block.dc);
      if (code.length == 0) return false;
      const auto code_bits = static_cast<uint32_t>(bits_.Take(code.length));
      const auto extra = static_cast<uint32_t>(code.symbol == 0 ? 0 : bits_.Take(code.symbol));
      if (block.first) {
        const auto value = static_cast<int32_t>(static_cast<uint32_t>(point_.dc[static_cast<std::size_t>(block.component)]) +
                                                static_cast<uint32_t>(Extend(extra, code.symbol)));
        if (!Codable(*block.dc, value)) return false;
        const int category = CategoryOf(value);
        writer.Put(block.dc->code_of[static_cast<std::size_t>(category)],
                   block.dc->code_length[static_cast<std::size_t>(category)]);
        writer.Put(static_cast<uint32_t>(value < 0 ? value - 1 : value), category);
      } else {
        writer.Put(code_bits, code.length);
        writer.Put(extra, code.symbol);
      }
      for (int k = 1; k < 64; ++k) {
        if (bits_.count < 32) bits_.Fill();
        code = PeekCode(bits_, *block.ac);
        if (code.length == 0) return false;
        const int size = code.symbol & 15;
        const int run = code.symbol >> 4;
        writer.Put(bits_.Take(code.length), code.length);
        if (size != 0) writer.Put(bits_.Take(size), size);
        if (size != 0) {
          k += run;
        } else {
          if (run != 15) break;
          k += 15;
        }
      }
    }
    const uint64_t taken = point_.data_bit + bits_.Taken() - static_cast<uint64_t>(point_.bit);
    if (bits_.count < 0 || taken > end_bit_) return false;
    copy_left_ = end_bit_ - taken;
    return true;
  }

  std::shared_ptr<const JpegEntropyScan::Scan> scan_;
  JpegEntropyPoint point_;
  uint64_t end_bit_ = 0;
  std::size_t tail_offset_ = 0;
  bool end_marker_ = false;
  bool end_given_ = false;
  JpegChunkAt file_;
  CodedBits bits_;
  std::vector<uint8_t> out_;
  StuffedWriter writer_{out_};  // keeps the bits short of a byte from one chunk to the next
  bool first_done_ = false;
  bool padded_ = false;
  uint64_t copy_left_ = 0;
};

}  // namespace

JpegEntropyScan::~JpegEntropyScan() = default;

namespace {

using Scan = JpegEntropyScan::Scan;

// Where a walk over the MCUs stands before an MCU: the bit of the file it begins at
// (offset * 8 + bit), the MCU's number and each component's DC prediction.
struct McuState {
  uint64_t position = 0;
  int64_t mcu = 0;
  std::array<int32_t, 4> dc{};
};

// The bit of the file where the next bit of `bits` lies; `bits` holds a loaded bit.
uint64_t PositionOf(const CodedBits& bits) {
  const uint64_t taken = bits.Taken();
  return uint64_t{bits.OffsetOf(taken / 8)} * 8 + taken % 8;
}

// One MCU, its DC differences added to `dc`; `first_values` gets each component's value
// after its first block. False at a code no table holds.
[[gnu::always_inline]] inline bool WalkMcu(CodedBits& bits, const Scan& scan, std::array<int32_t, 4>& dc,
                                           std::array<int32_t, 4>& first_values) {
  for (const Scan::Block& block : scan.blocks) {
    int32_t difference = 0;
    if (!TakeDc(bits, *block.dc, difference)) return false;
    // libjpeg adds without overflow checks, in unsigned numbers.
    const auto component = static_cast<std::size_t>(block.component);
    dc[component] = static_cast<int32_t>(static_cast<uint32_t>(dc[component]) + static_cast<uint32_t>(difference));
    if (block.first) first_values[component] = dc[component];
    if (!SkipAc(bits, *block.ac)) return false;
  }
  return true;
}

// The rows that begin in a stretch of MCUs, from a known state up to an MCU number.
struct Stretch {
  bool ok = false;
  std::vector<JpegEntropyPoint> points;  // data_bit counted from the stretch's first bit
  uint64_t taken = 0;                    // its data bits
  uint64_t end_position = 0;             // the bit after it, when it is not the last
  std::size_t marker_offset = 0;         // the last: the marker after the data
};

// Walks the MCUs from `from` up to `end_mcu`, noting every row that begins there and
// whose first DC values the tables can code again. The last stretch (to the picture's
// end) must end right before a marker: bytes between them are ones libjpeg may skip
// with a warning, and a decode in bands might not.
Stretch WalkStretch(const Scan& scan, const JpegChunkAt& chunk_at, const McuState& from, int64_t end_mcu) {
  Stretch stretch;
  CodedBits bits(chunk_at, static_cast<std::size_t>(from.position / 8));
  const int first_bit = static_cast<int>(from.position % 8);
  bits.Fill();
  bits.Skip(first_bit);
  std::array<int32_t, 4> dc = from.dc;
  std::array<int32_t, 4> first_values{};
  for (int64_t mcu = from.mcu; mcu < end_mcu; ++mcu) {
    const bool row_start = mcu % scan.mcus_per_row == 0 && mcu > 0;
    JpegEntropyPoint point;
    bool placed = false;
    if (row_start) {
      bits.Fill();
      point.mcu_row = mcu / scan.mcus_per_row;
      point.data_bit = bits.Taken() - static_cast<uint64_t>(first_bit);
      // A row can start a band only where its first bit lies in a byte already loaded.
      placed = bits.count > 0;
      if (placed) {
        const uint64_t taken = bits.Taken();
        point.byte = bits.OffsetOf(taken / 8);
        point.bit = static_cast<int>(taken % 8);
      }
      point.dc = dc;
    }
    if (!WalkMcu(bits, scan, dc, first_values)) return stretch;
    if (bits.count < 0) return stretch;  // codes past the end of the data
    if (placed) {
      bool codable = true;
      for (const Scan::Block& block : scan.blocks) {
        codable = codable && (!block.first || Codable(*block.dc, first_values[static_cast<std::size_t>(block.component)]));
      }
      if (codable) stretch.points.push_back(point);
    }
  }
  stretch.taken = bits.Taken() - static_cast<uint64_t>(first_bit);
  bits.Fill();
  if (end_mcu < scan.mcus_per_row * scan.mcu_rows) {
    if (bits.count <= 0) return stretch;
    stretch.end_position = PositionOf(bits);
  } else {
    if (!bits.ended || !bits.at_marker || bits.Loaded() != (bits.Taken() + 7) / 8) return stretch;
    stretch.marker_offset = bits.end_offset;
  }
  stretch.ok = true;
  return stretch;
}

// A guess: the MCU states met decoding from a byte of the data as if an MCU began there,
// with MCU numbers and DC predictions counted from that byte. Huffman codes come back in
// step with the true ones within a few codes, and the MCUs soon after: from there on the
// guess meets the same states as the true decode, at the same bits.
struct Guess {
  std::vector<McuState> first;    // the first states from its byte
  std::vector<McuState> overrun;  // the first states at or past the next guess's byte
  // When the guesses keep every state: each MCU's, by its number from the guess's byte,
  // with the data bits taken before it and each component's value after its first block.
  struct Record {
    uint64_t position = 0;
    uint64_t taken = 0;
    std::array<int32_t, 4> dc{};
    std::array<int32_t, 4> first_values{};
  };
  std::vector<Record> all;
};

// States kept at each end of a guess; the decode of the stretch before a guess must meet
// one of the guess's first states among its own overrun states.
constexpr std::size_t kGuessStates = 512;
// A guess that meets a code no table holds (out of step) starts again a byte further on,
// at most this many times.
constexpr int kGuessRestarts = 16;

// `true_start`: the guess starts at the data's first byte, and so is no guess. `keep_all`:
// it keeps every state (Guess::all, room made for `expected_mcus`), and the last one
// decodes on to the end of the data.
Guess MakeGuess(const Scan& scan, const JpegChunkAt& chunk_at, std::size_t from, std::size_t next_from,
                bool true_start, bool keep_all, int64_t expected_mcus) {
  Guess guess;
  for (int restart = 0; restart < (true_start ? 1 : kGuessRestarts); ++restart) {
    guess = Guess{};
    guess.all.reserve(static_cast<std::size_t>(expected_mcus));
    CodedBits bits(chunk_at, from);
    McuState state;
    std::array<int32_t, 4> first_values{};
    for (;;) {
      bits.Fill();
      if (bits.count <= 0) return guess;  // the end of the data
      state.position = PositionOf(bits);
      // A state near both ends (little data) is among the first and the overrun ones.
      if (guess.first.size() < kGuessStates) {
        guess.first.push_back(state);
      } else if (next_from == 0 && !keep_all) {
        return guess;
      }
      if (next_from != 0 && state.position >= uint64_t{next_from} * 8) {
        if (guess.overrun.size() >= kGuessStates) return guess;
        guess.overrun.push_back(state);
      }
      if (keep_all) guess.all.push_back(Guess::Record{state.position, bits.Taken(), state.dc, {}});
      if (!WalkMcu(bits, scan, state.dc, first_values) || bits.count < 0) {
        // At the end of the data, in true step or past its first states, the guess
        // stops there: the stretches it belongs to are walked to the verdict.
        if (true_start || bits.ended || guess.first.size() >= kGuessStates) return guess;
        break;  // out of step: a code no table holds
      }
      if (keep_all) guess.all.back().first_values = first_values;
      ++state.mcu;
    }
    from = static_cast<std::size_t>(state.position / 8) + 1;
  }
  return Guess{};
}

// The first byte at or after `at` that begins a coded byte: not the second byte of a
// stuffed 0xFF (or a fill byte 0xFF before it).
std::size_t CodedByteAtOrAfter(const JpegChunkAt& chunk_at, std::size_t at) {
  for (;; ++at) {
    const std::span<const uint8_t> before = chunk_at(at - 1);
    if (before.empty() || before[0] != 0xFF) return at;
  }
}

// The true state where the stretch before `next` meets one of `next`'s first states, with
// `next`'s numbers and predictions moved to the true ones; none when they never meet.
std::optional<McuState> Meeting(const McuState& frame_mcu_dc, const std::vector<McuState>& overrun,
                                const std::vector<McuState>& next_first, McuState* next_frame, int64_t* own_mcu,
                                int64_t* next_mcu) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < overrun.size() && j < next_first.size()) {
    if (overrun[i].position < next_first[j].position) {
      ++i;
    } else if (next_first[j].position < overrun[i].position) {
      ++j;
    } else {
      McuState met;
      met.position = overrun[i].position;
      met.mcu = overrun[i].mcu + frame_mcu_dc.mcu;
      for (std::size_t c = 0; c < met.dc.size(); ++c) {
        met.dc[c] = static_cast<int32_t>(static_cast<uint32_t>(overrun[i].dc[c]) + static_cast<uint32_t>(frame_mcu_dc.dc[c]));
        next_frame->dc[c] = static_cast<int32_t>(static_cast<uint32_t>(met.dc[c]) - static_cast<uint32_t>(next_first[j].dc[c]));
      }
      next_frame->mcu = met.mcu - next_first[j].mcu;
      *own_mcu = overrun[i].mcu;
      *next_mcu = next_first[j].mcu;
      return met;
    }
  }
  return std::nullopt;
}

// Data of fewer bytes than this a stretch is walked by one thread.
constexpr std::size_t kMinStretchBytes = std::size_t{256} << 10;

// Every state kept costs this many bytes; guesses of more than kKeptStatesBytes of them
// keep only the states at their ends, and each stretch is walked again from its true
// state once the guesses have met.
constexpr int64_t kKeptStatesBytes = int64_t{32} << 20;
// Other limits only for tests.
int64_t kept_states_bytes = kKeptStatesBytes;
std::size_t min_stretch_bytes = kMinStretchBytes;

// The stretch of guess `guess` from its MCU `in` up to `out`, its numbers and predictions
// off by `frame`, made from its kept states: the rows that begin there, as WalkStretch
// finds them. The last stretch walks its last MCU again, for the end of the data.
Stretch StretchOfStates(const Scan& scan, const Guess& guess, int64_t in, int64_t out, const McuState& frame,
                        bool last, const JpegChunkAt& chunk_at) {
  Stretch stretch;
  if (in < 0 || out < in || out >= static_cast<int64_t>(guess.all.size())) return stretch;
  const auto moved = [&frame](const std::array<int32_t, 4>& values) {
    std::array<int32_t, 4> result{};
    for (std::size_t c = 0; c < result.size(); ++c) {
      result[c] = static_cast<int32_t>(static_cast<uint32_t>(values[c]) + static_cast<uint32_t>(frame.dc[c]));
    }
    return result;
  };
  const Guess::Record& first = guess.all[static_cast<std::size_t>(in)];
  for (int64_t k = in; k < out; ++k) {
    const int64_t mcu = k + frame.mcu;
    if (mcu == 0 || mcu % scan.mcus_per_row != 0) continue;
    const Guess::Record& record = guess.all[static_cast<std::size_t>(k)];
    const std::array<int32_t, 4> first_values = moved(record.first_values);
    bool codable = true;
    for (const Scan::Block& block : scan.blocks) {
      codable = codable && (!block.first || Codable(*block.dc, first_values[static_cast<std::size_t>(block.component)]));
    }
    if (!codable) continue;
    JpegEntropyPoint point;
    point.mcu_row = mcu / scan.mcus_per_row;
    point.data_bit = record.taken - first.taken;
    point.byte = static_cast<std::size_t>(record.position / 8);
    point.bit = static_cast<int>(record.position % 8);
    point.dc = moved(record.dc);
    stretch.points.push_back(point);
  }
  const Guess::Record& end = guess.all[static_cast<std::size_t>(out)];
  stretch.taken = end.taken - first.taken;
  if (!last) {
    stretch.end_position = end.position;
    stretch.ok = true;
    return stretch;
  }
  McuState from;
  from.position = end.position;
  from.mcu = out + frame.mcu;
  from.dc = moved(end.dc);
  const Stretch tail = WalkStretch(scan, chunk_at, from, scan.mcus_per_row * scan.mcu_rows);
  if (!tail.ok) return stretch;
  for (JpegEntropyPoint point : tail.points) {
    point.data_bit += stretch.taken;
    stretch.points.push_back(point);
  }
  stretch.taken += tail.taken;
  stretch.marker_offset = tail.marker_offset;
  stretch.ok = true;
  return stretch;
}

// The MCUs split into stretches for several threads: their true first states, and, when
// the guesses kept every state, the stretches themselves.
struct Split {
  std::vector<McuState> starts;
  std::vector<Stretch> stretches;  // empty: each stretch is still to be walked
};

// From guesses at even byte offsets, decoded at once, each stretch's end met in step
// with the next guess. Only the first state when the data is small or a guess never
// meets.
Split SplitMcus(const Scan& scan, std::size_t data_start, std::size_t data_end, const JpegChunkSource& chunks,
                int threads) {
  McuState start;
  start.position = uint64_t{data_start} * 8;
  const Split alone{{start}, {}};
  const std::size_t bytes = data_end > data_start ? data_end - data_start : 0;
  const auto count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                                                            std::max<std::size_t>(bytes / min_stretch_bytes, 1)));
  const int64_t mcus = scan.mcus_per_row * scan.mcu_rows;
  const bool keep_all = mcus <= kept_states_bytes / static_cast<int64_t>(sizeof(Guess::Record));
  // Walked again, two stretches take as long as the whole data on one thread.
  if (count < (keep_all ? 2 : 3)) return alone;
  std::vector<std::size_t> offsets(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < offsets.size(); ++i) offsets[i] = data_start + bytes * i / offsets.size();
  std::vector<Guess> guesses(static_cast<std::size_t>(count));
  std::vector<JpegChunkAt> readers;
  for (int i = 0; i < count; ++i) readers.push_back(chunks());
  RunOnThreads(count, count, [&](int i) {
    const auto at = static_cast<std::size_t>(i);
    const JpegChunkAt& chunk_at = readers[at];
    const std::size_t from = i == 0 ? data_start : CodedByteAtOrAfter(chunk_at, offsets[at]);
    const std::size_t next = at + 1 < offsets.size() ? offsets[at + 1] : 0;
    guesses[at] = MakeGuess(scan, chunk_at, from, next, i == 0, keep_all, keep_all ? mcus / count * 5 / 4 : 0);
  });
  Split split{{start}, {}};
  std::vector<McuState> frames{McuState{}};  // what each guess's numbers and predictions are off by
  std::vector<int64_t> ins{0};   // the MCU of each guess, by its own number, where its stretch begins
  std::vector<int64_t> outs;     // and where it ends
  for (std::size_t i = 0; i + 1 < guesses.size(); ++i) {
    McuState next_frame;
    int64_t own_mcu = 0;
    int64_t next_mcu = 0;
    const std::optional<McuState> met =
        Meeting(frames.back(), guesses[i].overrun, guesses[i + 1].first, &next_frame, &own_mcu, &next_mcu);
    if (!met || met->mcu <= split.starts.back().mcu || met->mcu >= mcus) return alone;
    split.starts.push_back(*met);
    frames.push_back(next_frame);
    outs.push_back(own_mcu);
    ins.push_back(next_mcu);
  }
  if (!keep_all) return split;
  outs.push_back(mcus - 1 - frames.back().mcu);
  for (std::size_t i = 0; i < guesses.size(); ++i) {
    const bool last = i + 1 == guesses.size();
    split.stretches.push_back(StretchOfStates(scan, guesses[i], ins[i], outs[i], frames[i], last, readers[i]));
  }
  return split;
}

}  // namespace

std::shared_ptr<const JpegEntropyScan> JpegEntropyScan::Of(const jpeg_decompress_struct& header,
                                                           std::size_t data_start, const JpegChunkAt& chunk_at) {
  return Of(header, data_start, 0, [&chunk_at] { return chunk_at; }, 1);
}

std::shared_ptr<const JpegEntropyScan> JpegEntropyScan::Of(const jpeg_decompress_struct& header,
                                                           std::size_t data_start, std::size_t data_end,
                                                           const JpegChunkSource& chunks, int threads) {
  std::shared_ptr<Scan> scan = ScanOf(header);
  if (scan == nullptr) return nullptr;
  const int64_t mcus = scan->mcus_per_row * scan->mcu_rows;
  Split split = SplitMcus(*scan, data_start, data_end, chunks, threads);
  const std::vector<McuState>& starts = split.starts;
  std::vector<Stretch>& stretches = split.stretches;
  if (stretches.empty()) {
    stretches.resize(starts.size());
    std::vector<JpegChunkAt> readers;
    for (std::size_t i = 0; i < starts.size(); ++i) readers.push_back(chunks());
    const auto walk = [&](int i) {
      const auto at = static_cast<std::size_t>(i);
      const int64_t end_mcu = at + 1 < starts.size() ? starts[at + 1].mcu : mcus;
      stretches[at] = WalkStretch(*scan, readers[at], starts[at], end_mcu);
    };
    const auto count = static_cast<int>(starts.size());
    RunOnThreads(count, count, walk);
  }
  std::shared_ptr<JpegEntropyScan> result(new JpegEntropyScan());
  uint64_t base = 0;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const Stretch& stretch = stretches[i];
    // Each stretch must end where the next begins: the guesses were in step.
    if (!stretch.ok || (i + 1 < stretches.size() && stretch.end_position != starts[i + 1].position)) return nullptr;
    for (JpegEntropyPoint point : stretch.points) {
      point.data_bit += base;
      result->points_.push_back(point);
    }
    base += stretch.taken;
    result->marker_offset_ = stretch.marker_offset;
  }
  result->end_bit_ = base;
  result->stretches_ = static_cast<int>(stretches.size());
  result->scan_ = std::move(scan);
  return result;
}

void JpegEntropyScan::SetLimitsForTesting(int64_t kept_bytes, std::size_t stretch_bytes) {
  kept_states_bytes = kept_bytes > 0 ? kept_bytes : kKeptStatesBytes;
  min_stretch_bytes = stretch_bytes > 0 ? stretch_bytes : kMinStretchBytes;
}

int64_t JpegEntropyScan::WorkingBytes(int64_t mcus, int64_t mcu_rows) {
  return std::min(mcus * static_cast<int64_t>(sizeof(Guess::Record)), kept_states_bytes) +
         mcu_rows * static_cast<int64_t>(sizeof(JpegEntropyPoint));
}

const JpegEntropyPoint* JpegEntropyScan::PointAtOrAbove(int64_t row) const {
  auto after = std::upper_bound(points_.begin(), points_.end(), row,
                                [](int64_t wanted, const JpegEntropyPoint& point) { return wanted < point.mcu_row; });
  return after == points_.begin() ? nullptr : &*std::prev(after);
}

JpegChunkAt JpegEntropyScan::BandData(const JpegEntropyPoint& point, JpegChunkAt file) const {
  auto maker = std::make_shared<BandDataMaker>(scan_, point, end_bit_, marker_offset_, std::move(file), false);
  return [maker](std::size_t) { return maker->Next(); };
}

JpegChunkAt JpegEntropyScan::BandData(const JpegEntropyPoint& point, const JpegEntropyPoint& end,
                                      JpegChunkAt file) const {
  // A band that ends before it begins has no data: its decoder fails.
  if (end.data_bit < point.data_bit || end.data_bit > end_bit_) {
    return [](std::size_t) { return std::span<const uint8_t>(); };
  }
  auto maker = std::make_shared<BandDataMaker>(scan_, point, end.data_bit, marker_offset_, std::move(file), true);
  return [maker](std::size_t) { return maker->Next(); };
}

JpegEntropyPoint JpegEntropyScan::FirstPoint(std::size_t data_start) {
  JpegEntropyPoint point;
  point.byte = data_start;
  return point;
}

}  // namespace mosaic
