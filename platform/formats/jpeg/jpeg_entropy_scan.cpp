#include "platform/formats/jpeg/jpeg_entropy_scan.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/formats/jpeg/jpeg_session.h"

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
  // The code of each symbol, to code it again; length 0: the table has none.
  std::array<uint16_t, 256> code_of{};
  std::array<uint8_t, 256> code_length{};
};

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
  CodedBits(const JpegChunkAt& chunk_at, std::size_t offset) : chunk_at_(chunk_at), chunk_offset_(offset) {}

  uint64_t buffer = 0;
  int count = 0;
  bool ended = false;
  bool at_marker = false;      // the data ended at a marker, not at the end of the file
  std::size_t end_offset = 0;  // where: the marker's first byte

  // At least 57 bits in the buffer, unless the data has ended.
  void Fill() {
    while (count <= 56 && !ended) {
      const std::size_t at = chunk_offset_ + position_;
      uint8_t byte = 0;
      if (position_ < chunk_.size() && chunk_[position_] != 0xFF) {
        byte = chunk_[position_++];
      } else if (!SlowByte(at, byte)) {
        break;
      }
      offsets_[loaded_ & 15] = at;
      ++loaded_;
      buffer |= uint64_t{byte} << (56 - count);
      count += 8;
    }
  }

  void Skip(int bits) {
    buffer <<= bits;
    count -= bits;
  }

  // The next `bits` (1 to 32) bits as a number.
  uint32_t Take(int bits) {
    if (count < bits) Fill();
    const auto value = static_cast<uint32_t>(buffer >> (64 - bits));
    Skip(bits);
    return value;
  }

  // Data bits taken since the first byte.
  uint64_t Taken() const { return loaded_ * 8 - static_cast<uint64_t>(static_cast<int64_t>(count)); }
  uint64_t Loaded() const { return loaded_; }

  // Where the data byte of number `index` (one of the last eight loaded) begins.
  std::size_t OffsetOf(uint64_t index) const { return offsets_[index & 15]; }

 private:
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
  std::array<std::size_t, 16> offsets_{};
};

// The next code of `table`: its length (0: no code of the table begins here) and symbol.
struct Code {
  int length = 0;
  int symbol = 0;
};

Code PeekCode(const CodedBits& bits, const HuffmanTable& table) {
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
bool SkipAc(CodedBits& bits, const HuffmanTable& table) {
  // The same walk as libjpeg's: a run and a size, a size 0 ending the block but for a
  // run of 16 zeros (0xF0); a run past the block's end ends it too.
  for (int k = 1; k < 64; ++k) {
    if (bits.count < 32) bits.Fill();
    const Code code = PeekCode(bits, table);
    if (code.length == 0) return false;
    const int size = code.symbol & 15;
    const int run = code.symbol >> 4;
    bits.Skip(code.length + size);
    if (size != 0) {
      k += run;
    } else {
      if (run != 15) break;
      k += 15;
    }
  }
  return true;
}

// A DC difference; false at a code no table holds.
bool TakeDc(CodedBits& bits, const HuffmanTable& table, int32_t& difference) {
  if (bits.count < 32) bits.Fill();
  const Code code = PeekCode(bits, table);
  if (code.length == 0) return false;
  bits.Skip(code.length);
  difference = code.symbol == 0 ? 0 : Extend(bits.Take(code.symbol), code.symbol);
  return true;
}

// A DC value the band's table can code again: a category of 15 or fewer bits that the
// table has a code for.
bool Codable(const HuffmanTable& table, int32_t value) {
  const int category = CategoryOf(value);
  return category <= kMaxDcCategory && table.code_length[static_cast<std::size_t>(category)] != 0;
}

// Coded bits written out with 0xFF bytes stuffed, as an encoder writes them.
class StuffedWriter {
 public:
  explicit StuffedWriter(std::vector<uint8_t>& out) : out_(out) {}

  // The low `bits` (0 to 32) bits of `value`.
  void Put(uint32_t value, int bits) {
    if (bits == 0) return;
    pending_ = pending_ << bits | (value & ((uint64_t{1} << bits) - 1));
    pending_bits_ += bits;
    while (pending_bits_ >= 8) {
      pending_bits_ -= 8;
      const auto byte = static_cast<uint8_t>(pending_ >> pending_bits_);
      out_.push_back(byte);
      if (byte == 0xFF) out_.push_back(0);
    }
  }

  // Fills the last byte with 1-bits.
  void PadToByte() {
    if (pending_bits_ != 0) Put(0xFF, 8 - pending_bits_);
  }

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
  BandDataMaker(std::shared_ptr<const JpegEntropyScan::Scan> scan, const JpegEntropyPoint& point, uint64_t end_bit,
                std::size_t marker_offset, JpegChunkAt file)
      : scan_(std::move(scan)),
        point_(point),
        end_bit_(end_bit),
        tail_offset_(marker_offset),
        file_(std::move(file)),
        bits_(file_, point.byte) {
    out_.reserve(kBandDataBytes + 64);
  }
  BandDataMaker(const BandDataMaker&) = delete;
  BandDataMaker& operator=(const BandDataMaker&) = delete;

  std::span<const uint8_t> Next() {
    out_.clear();
    StuffedWriter& writer = writer_;
    if (!first_done_) {
      first_done_ = true;
      if (!RewriteFirstMcu(writer)) return {};  // the decoder then meets the end of its data
    }
    while (copy_left_ > 0 && out_.size() < kBandDataBytes) {
      const int bits = static_cast<int>(std::min<uint64_t>(copy_left_, 32));
      writer.Put(bits_.Take(bits), bits);
      copy_left_ -= static_cast<uint64_t>(bits);
    }
    if (copy_left_ == 0 && !padded_) {
      padded_ = true;
      writer.PadToByte();
    }
    if (!out_.empty()) return out_;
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
      const uint32_t code_bits = bits_.Take(code.length);
      const uint32_t extra = code.symbol == 0 ? 0 : bits_.Take(code.symbol);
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

std::shared_ptr<const JpegEntropyScan> JpegEntropyScan::Of(const jpeg_decompress_struct& header,
                                                           std::size_t data_start, const JpegChunkAt& chunk_at) {
  std::shared_ptr<Scan> scan = ScanOf(header);
  if (scan == nullptr) return nullptr;
  std::shared_ptr<JpegEntropyScan> result(new JpegEntropyScan());
  result->points_.reserve(static_cast<std::size_t>(scan->mcu_rows));
  CodedBits bits(chunk_at, data_start);
  std::array<int32_t, 4> dc{};
  std::array<int32_t, 4> first_values{};
  for (int64_t row = 0; row < scan->mcu_rows; ++row) {
    JpegEntropyPoint point;
    // A row can start a band only where its first bit lies in a byte already loaded.
    bool placed = false;
    if (row > 0) {
      bits.Fill();
      placed = bits.count > 0;
      point.mcu_row = row;
      point.data_bit = bits.Taken();
      point.byte = bits.OffsetOf(point.data_bit / 8);
      point.bit = static_cast<int>(point.data_bit % 8);
      point.dc = dc;
    }
    for (int64_t mcu = 0; mcu < scan->mcus_per_row; ++mcu) {
      for (const Scan::Block& block : scan->blocks) {
        int32_t difference = 0;
        if (!TakeDc(bits, *block.dc, difference)) return nullptr;
        // libjpeg adds without overflow checks, in unsigned numbers.
        const auto component = static_cast<std::size_t>(block.component);
        dc[component] = static_cast<int32_t>(static_cast<uint32_t>(dc[component]) + static_cast<uint32_t>(difference));
        if (block.first) first_values[component] = dc[component];
        if (!SkipAc(bits, *block.ac)) return nullptr;
      }
      if (bits.count < 0) return nullptr;  // codes past the end of the data
      if (mcu == 0 && placed) {
        bool codable = true;
        for (const Scan::Block& block : scan->blocks) {
          codable = codable && (!block.first || Codable(*block.dc, first_values[static_cast<std::size_t>(block.component)]));
        }
        if (codable) result->points_.push_back(point);
      }
    }
  }
  // The data must end with the last MCU's byte, right before a marker: bytes between
  // them are ones libjpeg may skip with a warning, and a decode in bands might not.
  result->end_bit_ = bits.Taken();
  bits.Fill();
  if (!bits.ended || !bits.at_marker || bits.Loaded() != (result->end_bit_ + 7) / 8) return nullptr;
  result->marker_offset_ = bits.end_offset;
  result->scan_ = std::move(scan);
  return result;
}

const JpegEntropyPoint* JpegEntropyScan::PointAtOrAbove(int64_t row) const {
  auto after = std::upper_bound(points_.begin(), points_.end(), row,
                                [](int64_t wanted, const JpegEntropyPoint& point) { return wanted < point.mcu_row; });
  return after == points_.begin() ? nullptr : &*std::prev(after);
}

JpegChunkAt JpegEntropyScan::BandData(const JpegEntropyPoint& point, JpegChunkAt file) const {
  auto maker = std::make_shared<BandDataMaker>(scan_, point, end_bit_, marker_offset_, std::move(file));
  return [maker](std::size_t) { return maker->Next(); };
}

}  // namespace mosaic
