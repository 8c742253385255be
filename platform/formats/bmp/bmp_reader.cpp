// The strict BMP reader. The headers are read and checked in full before a single
// pixel is allocated: every offset against the file's length, every size in 64 bits.
// The pixel decoders then only meet palette indices and RLE commands to check.
//
// Not used, because writers fill them carelessly and nothing depends on them: the file
// size and reserved words of the file header, the resolution and important-colour
// fields, the colour space and profile of the version 4 and 5 headers, and the image
// size of uncompressed pictures (the real length of the file is checked instead).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/base/byte_order.h"
#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/formats/bmp/bmp_reader.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/dib_row.h"
#include "platform/system/file_reader.h"

namespace mosaic {

namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::size_t kInfoHeaderSize = 40;

[[noreturn]] void Fail(const std::string& what) { throw EInvalidGraphic(what); }

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

using Bgr = std::array<uint8_t, 3>;

// One colour channel of a 16- or 32-bit pixel, widened to 8 bits. A channel of n < 8
// bits repeats its bits from the top down (5 bits: v << 3 | v >> 2, so 31 becomes 255
// and 0 stays 0); a channel of more than 8 bits keeps its top 8.
class Channel {
 public:
  Channel(uint32_t mask, const char* name, int pixel_bits) : mask_(mask) {
    if (mask == 0) Fail(std::string("BMP bit field mask for ") + name + " is zero");
    if (pixel_bits == 16 && mask > 0xFFFF) {
      Fail("BMP bit field mask " + Hex(mask) + " for " + name + " does not fit in 16 bits");
    }
    while ((mask >> shift_ & 1) == 0) ++shift_;
    const uint32_t run = mask >> shift_;
    if ((run & (run + 1)) != 0) Fail("BMP bit field mask " + Hex(mask) + " for " + name + " is not one run of bits");
    while (bits_ < 32 && (run >> bits_ & 1) != 0) ++bits_;
    for (uint32_t v = 0; bits_ < 8 && v < (1u << bits_); ++v) {
      uint32_t wide = 0;
      for (int at = 8 - bits_; at > -bits_; at -= bits_) wide |= at >= 0 ? v << at : v >> -at;
      table_[v] = static_cast<uint8_t>(wide);
    }
  }

  uint8_t Of(uint32_t pixel) const {
    const uint32_t v = (pixel & mask_) >> shift_;
    return bits_ >= 8 ? static_cast<uint8_t>(v >> (bits_ - 8)) : table_[v];
  }

 private:
  uint32_t mask_;
  int shift_ = 0;
  int bits_ = 0;
  std::array<uint8_t, 128> table_{};
};

struct Layout {
  int64_t width = 0;
  int64_t height = 0;  // always positive; see top_down
  bool top_down = false;
  uint32_t bits = 0;
  uint32_t compression = kRgb;
  std::array<uint32_t, 3> masks{};  // red, green, blue
  std::vector<Channel> channels;    // blue, green, red: the order of the bytes written
  std::vector<Bgr> palette;
  std::size_t data_begin = 0;
  std::size_t data_end = 0;
};

// Gives the `length` bytes of the file at `offset` (a range inside the file, checked
// by the reader), valid until the next call.
using DataSource = std::function<const uint8_t*(std::size_t offset, std::size_t length)>;

// The headers, bit field masks and palette of every variant lie within the first 14 +
// 124 + 1024 bytes of a file; the reader of a file on disk reads this much first.
constexpr std::size_t kHeadBytes = 2048;

// Rows of uncompressed pictures are fetched about this many bytes at a time.
constexpr std::size_t kRowChunkBytes = std::size_t{1} << 20;

// `head` holds the file's first bytes: the whole file, or at least kHeadBytes of it.
// Everything the headers describe is checked against `file_size`, the real length.
class BmpReader {
 public:
  BmpReader(std::span<const uint8_t> head, std::size_t file_size, DataSource data)
      : file_(head), file_size_(file_size), data_(std::move(data)) {}

  std::shared_ptr<PixelBuffer> Decode() {
    Open();
    return DecodePixels();
  }

  // Reads and checks everything before the pixels. `in_bands`: the picture is read a
  // band at a time and never held whole, so only its sides are limited (unless it is
  // run-length coded, and so decoded whole).
  void Open(bool in_bands = false) {
    ReadHeaders();
    CheckSize(in_bands && !RunLengthCoded());
    ReadPalette();
    ReadDataRange();
  }

  int32_t Width() const { return static_cast<int32_t>(layout_.width); }
  int32_t Height() const { return static_cast<int32_t>(layout_.height); }
  bool RunLengthCoded() const { return layout_.compression == kRle8 || layout_.compression == kRle4; }

  // The stride at which 24-bit rows are read straight into place: the file's row.
  // The file rows one read of rows decodes from at once, when they are not read in
  // place: at most a chunk.
  std::size_t ReadChunkBytes() const {
    if (layout_.bits == 24 && !RunLengthCoded()) return 0;
    return std::max(std::min(kRowChunkBytes, row_bytes_ * static_cast<std::size_t>(layout_.height)), row_bytes_);
  }

  std::size_t InPlaceStride() const {
    return layout_.bits == 24 && !RunLengthCoded() ? row_bytes_ : static_cast<std::size_t>(layout_.width) * 3;
  }

  // The picture's rows from `first` up to `end`, top-down, into `into` (rows `stride`
  // bytes apart), fetched by `read` with one positioned read per chunk: the file rows
  // of a band lie together, in reverse order when stored bottom-up. Uncompressed
  // pictures only; safe on several threads at once when `read` is.
  void ReadPictureRows(int64_t first, int64_t end, uint8_t* into, std::size_t stride,
                       const std::function<void(std::size_t, std::span<uint8_t>)>& read) const {
    const int64_t count = end - first;
    const int64_t file_first = layout_.top_down ? first : layout_.height - end;
    const std::size_t offset = layout_.data_begin + static_cast<std::size_t>(file_first) * row_bytes_;
    if (stride == row_bytes_ && layout_.bits == 24) {
      read(offset, {into, static_cast<std::size_t>(count) * row_bytes_});
      if (!layout_.top_down) ReverseRows(into, stride, count);
      return;
    }
    const auto chunk_rows = static_cast<int64_t>(std::max<std::size_t>(kRowChunkBytes / row_bytes_, 1));
    std::vector<uint8_t> chunk(static_cast<std::size_t>(std::min(chunk_rows, count)) * row_bytes_);
    for (int64_t done = 0; done < count; done += chunk_rows) {
      const int64_t rows = std::min(chunk_rows, count - done);
      read(offset + static_cast<std::size_t>(done) * row_bytes_, {chunk.data(), static_cast<std::size_t>(rows) * row_bytes_});
      for (int64_t r = 0; r < rows; ++r) {
        const int64_t file_row = file_first + done + r;
        const int64_t y = layout_.top_down ? file_row : layout_.height - 1 - file_row;
        DecodeRow(chunk.data() + static_cast<std::size_t>(r) * row_bytes_, into + static_cast<std::size_t>(y - first) * stride);
      }
    }
  }

  std::shared_ptr<PixelBuffer> DecodePixels() const {
    auto pixels = PixelBuffer::Allocate(static_cast<int32_t>(layout_.width), static_cast<int32_t>(layout_.height));
    switch (layout_.compression) {
      case kRle8:
      case kRle4:
        DecodeRle(*pixels);
        break;
      default:
        DecodeRows(*pixels);
    }
    return pixels;
  }

 private:
  uint32_t U16(std::size_t at) const { return ReadU16(file_, at); }
  uint32_t U32(std::size_t at) const { return ReadU32(file_, at); }
  int32_t I32(std::size_t at) const { return static_cast<int32_t>(U32(at)); }

  void ReadHeaders() {
    if (file_.size() < kFileHeaderSize) Fail("BMP file header is truncated");
    if (file_[0] != 'B' || file_[1] != 'M') Fail("Not a BMP file: it does not start with \"BM\"");
    if (file_.size() < kFileHeaderSize + 4) Fail("BMP information header is truncated");
    header_size_ = U32(kFileHeaderSize);
    if (header_size_ != kCoreHeaderSize && header_size_ != kInfoHeaderSize && header_size_ != 52 &&
        header_size_ != 56 && header_size_ != 108 && header_size_ != 124) {
      Fail("BMP information header size " + std::to_string(header_size_) + " is not supported");
    }
    if (file_.size() < kFileHeaderSize + header_size_) Fail("BMP information header is truncated");
    headers_end_ = kFileHeaderSize + header_size_;

    const std::size_t h = kFileHeaderSize;
    int64_t height = 0;
    uint32_t planes = 0;
    if (header_size_ == kCoreHeaderSize) {
      layout_.width = U16(h + 4);
      height = U16(h + 6);
      planes = U16(h + 8);
      layout_.bits = U16(h + 10);
    } else {
      layout_.width = I32(h + 4);
      height = I32(h + 8);
      planes = U16(h + 12);
      layout_.bits = U16(h + 14);
      layout_.compression = U32(h + 16);
      image_size_ = U32(h + 20);
      colours_used_ = U32(h + 32);
    }
    if (planes != 1) Fail("BMP plane count " + std::to_string(planes) + " is not 1");
    if (layout_.width <= 0) Fail("BMP width " + std::to_string(layout_.width) + " is not positive");
    if (height == 0) Fail("BMP height is 0");
    layout_.top_down = height < 0;
    layout_.height = height < 0 ? -height : height;
    CheckBitsAndCompression();
    if (layout_.bits == 16 || layout_.bits == 32) ReadMasks();
  }

  // A size beyond what any picture may have is what is wrong with such a file, whatever
  // else is: it is refused as too large before the data is measured against it (an RLE
  // stream may promise any size, as it can skip to its end at once).
  void CheckSize(bool never_whole) const {
    const bool too_large = layout_.width > kMaxPictureSide || layout_.height > kMaxPictureSide ||
                           (!never_whole && layout_.width * layout_.height * 3 > kMaxPictureBytes);
    if (too_large) {
      throw EOutOfResources("Picture too large (" + PictureSizeText(layout_.width, layout_.height) + ")");
    }
  }

  void CheckBitsAndCompression() const {
    const uint32_t bits = layout_.bits;
    const bool core = header_size_ == kCoreHeaderSize;
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 24 || (!core && (bits == 16 || bits == 32)))) {
      Fail("BMP bit count " + std::to_string(bits) + " is not supported");
    }
    switch (layout_.compression) {
      case kRgb:
        return;
      case kRle8:
      case kRle4: {
        const uint32_t needed = layout_.compression == kRle8 ? 8 : 4;
        const std::string name = layout_.compression == kRle8 ? "RLE8" : "RLE4";
        if (bits != needed) {
          Fail("BMP " + name + " compression needs " + std::to_string(needed) + " bits per pixel, not " +
               std::to_string(bits));
        }
        if (layout_.top_down) Fail("BMP " + name + " picture cannot be stored top-down");
        return;
      }
      case kBitFields:
        if (bits != 16 && bits != 32) {
          Fail("BMP bit fields need 16 or 32 bits per pixel, not " + std::to_string(bits));
        }
        return;
      case 4:
        Fail("BMP compression 4 (embedded JPEG) is not supported");
      case 5:
        Fail("BMP compression 5 (embedded PNG) is not supported");
      default:
        Fail("BMP compression " + std::to_string(layout_.compression) + " is not supported");
    }
  }

  // Without bit fields 16 bits are 5-5-5 and 32 bits are blue, green, red, unused.
  void ReadMasks() {
    if (layout_.compression != kBitFields) {
      layout_.masks = layout_.bits == 16 ? std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                         : std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    } else {
      // A 40-byte header is followed by the three masks; the longer headers hold them.
      const std::size_t at = kFileHeaderSize + kInfoHeaderSize;
      if (header_size_ == kInfoHeaderSize) {
        if (file_.size() < at + 12) Fail("BMP bit field masks are truncated");
        headers_end_ = at + 12;
      }
      layout_.masks = {U32(at), U32(at + 4), U32(at + 8)};
    }
    const auto [r, g, b] = layout_.masks;
    const int bits = static_cast<int>(layout_.bits);
    layout_.channels = {Channel(b, "blue", bits), Channel(g, "green", bits), Channel(r, "red", bits)};
    if ((r & g) != 0 || (r & b) != 0 || (g & b) != 0) {
      Fail("BMP bit field masks overlap (red " + Hex(r) + ", green " + Hex(g) + ", blue " + Hex(b) + ")");
    }
  }

  // Pictures of up to 8 bits index a palette of at most 2^bits entries; the OS/2 header
  // always has the full palette, in 3-byte entries.
  void ReadPalette() {
    if (layout_.bits > 8) return;
    const uint32_t most = 1u << layout_.bits;
    const bool core = header_size_ == kCoreHeaderSize;
    const uint32_t count = core || colours_used_ == 0 ? most : colours_used_;
    if (count > most) {
      Fail("BMP palette of " + std::to_string(count) + " colours is too large for " +
           std::to_string(layout_.bits) + " bits per pixel");
    }
    const std::size_t entry = core ? 3 : 4;
    if ((file_.size() - headers_end_) / entry < count) Fail("BMP palette is truncated");
    layout_.palette.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(layout_.palette[i].data(), &file_[headers_end_ + i * entry], 3);
    }
    headers_end_ += count * entry;
  }

  void ReadDataRange() {
    const uint32_t offset = U32(10);
    if (offset < headers_end_) {
      Fail("BMP pixel data offset " + std::to_string(offset) + " lies inside the headers and palette, which end at " +
           std::to_string(headers_end_));
    }
    if (offset > file_size_) {
      Fail("BMP pixel data offset " + std::to_string(offset) + " is past the end of the file (" +
           std::to_string(file_size_) + " bytes)");
    }
    layout_.data_begin = offset;
    layout_.data_end = file_size_;
    const std::size_t available = file_size_ - offset;
    if (layout_.compression == kRle8 || layout_.compression == kRle4) {
      if (image_size_ > available) Fail("BMP pixel data is truncated");
      if (image_size_ != 0) layout_.data_end = offset + image_size_;
      return;
    }
    // Compared by division: the product can exceed 64 bits for a lying header.
    row_bytes_ = static_cast<std::size_t>(DibRowBytes(static_cast<uint64_t>(layout_.width), layout_.bits));
    if (static_cast<uint64_t>(layout_.height) > available / row_bytes_) {
      const bool one_row = layout_.height == 1;
      Fail("BMP pixel data is truncated: " + std::to_string(layout_.height) + (one_row ? " row of " : " rows of ") +
           std::to_string(row_bytes_) + (one_row ? " bytes does not fit in the " : " bytes do not fit in the ") +
           std::to_string(available) + " bytes after offset " + std::to_string(offset));
    }
  }

  // The picture row that file row `r` holds: rows are stored bottom-up unless top-down.
  uint8_t* OutputRow(PixelBuffer& pixels, int64_t r) const {
    return pixels.Row(static_cast<int32_t>(layout_.top_down ? r : layout_.height - 1 - r));
  }

  const Bgr& PaletteEntry(uint32_t index) const {
    if (index >= layout_.palette.size()) {
      Fail("BMP palette index " + std::to_string(index) + " is outside the " +
           std::to_string(layout_.palette.size()) + "-entry palette");
    }
    return layout_.palette[index];
  }

  // The rows are fetched a chunk of whole rows at a time.
  void DecodeRows(PixelBuffer& pixels) const {
    const auto chunk_rows = static_cast<int64_t>(std::max<std::size_t>(kRowChunkBytes / row_bytes_, 1));
    for (int64_t first = 0; first < layout_.height; first += chunk_rows) {
      const int64_t rows = std::min(chunk_rows, layout_.height - first);
      const uint8_t* in = data_(layout_.data_begin + static_cast<std::size_t>(first) * row_bytes_,
                                static_cast<std::size_t>(rows) * row_bytes_);
      for (int64_t r = 0; r < rows; ++r) {
        DecodeRow(in + static_cast<std::size_t>(r) * row_bytes_, OutputRow(pixels, first + r));
      }
    }
  }

  static void ReverseRows(uint8_t* rows, std::size_t stride, int64_t count) {
    std::vector<uint8_t> spare(stride);
    for (int64_t top = 0, bottom = count - 1; top < bottom; ++top, --bottom) {
      uint8_t* a = rows + static_cast<std::size_t>(top) * stride;
      uint8_t* b = rows + static_cast<std::size_t>(bottom) * stride;
      std::memcpy(spare.data(), a, stride);
      std::memcpy(a, b, stride);
      std::memcpy(b, spare.data(), stride);
    }
  }

  void DecodeRow(const uint8_t* in, uint8_t* out) const {
    const auto width = static_cast<std::size_t>(layout_.width);
    const bool plain32 = layout_.bits == 32 && layout_.masks == std::array<uint32_t, 3>{0xFF0000, 0xFF00, 0xFF};
    if (layout_.bits == 24) {
      std::memcpy(out, in, width * 3);
    } else if (plain32) {
      for (std::size_t x = 0; x < width; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
    } else if (layout_.bits <= 8) {
      const uint32_t bits = layout_.bits, per_byte = 8 / bits, low = (1u << bits) - 1;
      for (std::size_t x = 0; x < width; ++x) {
        const uint32_t shift = 8 - bits * (1 + x % per_byte);
        std::memcpy(out + 3 * x, PaletteEntry(in[x / per_byte] >> shift & low).data(), 3);
      }
    } else {
      const std::size_t bytes = layout_.bits / 8;
      for (std::size_t x = 0; x < width; ++x) {
        uint32_t value = 0;
        for (std::size_t k = 0; k < bytes; ++k) value |= uint32_t{in[x * bytes + k]} << (8 * k);
        for (std::size_t c = 0; c < 3; ++c) out[3 * x + c] = layout_.channels[c].Of(value);
      }
    }
  }

  // RLE8 and RLE4 streams: (count, colour) runs and the escapes 0-0 end of row, 0-1
  // end of picture, 0-2 move, 0-n absolute run of n pixels padded to an even length.
  // A stream may also end without the end-of-picture mark once every row is done.
  void DecodeRle(PixelBuffer& pixels) const {
    const bool rle8 = layout_.compression == kRle8;
    // The stream is fetched whole: an RLE file is a fraction of its picture's size.
    std::size_t at = 0;
    const std::size_t end = layout_.data_end - layout_.data_begin;
    const uint8_t* const stream = data_(layout_.data_begin, end);
    int64_t x = 0, y = 0;
    auto need = [&](std::size_t n) {
      if (end - at < n) Fail("BMP RLE data is truncated");
    };
    auto check_run = [&](uint32_t count) {
      if (y >= layout_.height) Fail("BMP RLE data goes past the end of the picture");
      if (x + count > layout_.width) Fail("BMP RLE run goes past the end of a row");
    };
    auto put = [&](uint32_t index) {
      std::memcpy(OutputRow(pixels, y) + 3 * x, PaletteEntry(index).data(), 3);
      ++x;
    };
    while (true) {
      if (at == end && y == layout_.height) return;
      need(2);
      const uint32_t count = stream[at], value = stream[at + 1];
      at += 2;
      if (count > 0) {
        check_run(count);
        for (uint32_t i = 0; i < count; ++i) put(rle8 ? value : i % 2 == 0 ? value >> 4 : value & 15);
      } else if (value == 0) {
        x = 0;
        if (++y > layout_.height) Fail("BMP RLE data goes past the end of the picture");
      } else if (value == 1) {
        return;
      } else if (value == 2) {
        need(2);
        x += stream[at];
        y += stream[at + 1];
        at += 2;
        if (x > layout_.width) Fail("BMP RLE move goes past the end of a row");
        if (y > layout_.height) Fail("BMP RLE move goes past the end of the picture");
      } else {
        const std::size_t bytes = rle8 ? value : (value + 1) / 2;
        need((bytes + 1) & ~std::size_t{1});
        check_run(value);
        for (uint32_t i = 0; i < value; ++i) {
          const uint8_t byte = stream[at + (rle8 ? i : i / 2)];
          put(rle8 ? byte : i % 2 == 0 ? byte >> 4 : byte & 15);
        }
        at += (bytes + 1) & ~std::size_t{1};
      }
    }
  }

  std::span<const uint8_t> file_;
  std::size_t file_size_;
  DataSource data_;
  Layout layout_;
  uint32_t header_size_ = 0;
  uint32_t image_size_ = 0;
  uint32_t colours_used_ = 0;
  std::size_t headers_end_ = 0;
  std::size_t row_bytes_ = 0;
};

}  // namespace

std::shared_ptr<PixelBuffer> DecodeBmp(std::span<const uint8_t> file) {
  const DataSource in_memory = [file](std::size_t offset, std::size_t) { return file.data() + offset; };
  return BmpReader(file, file.size(), in_memory).Decode();
}

std::shared_ptr<PixelBuffer> DecodeBmp(const FileReader& file) {
  std::vector<uint8_t> head(std::min(file.Size(), kHeadBytes));
  file.ReadAt(0, head);
  // One buffer, reused for every chunk; only the RLE stream may make it larger.
  LargeBlock chunk;
  std::size_t capacity = 0;
  const DataSource from_file = [&](std::size_t offset, std::size_t length) {
    if (length > capacity) {
      chunk = AllocateLargeBlock(length, /*zeroed=*/false);
      if (chunk == nullptr) throw EOutOfResources("Not enough memory to read " + std::to_string(length) + " bytes");
      capacity = length;
    }
    file.ReadAt(offset, {chunk.get(), length});
    return static_cast<const uint8_t*>(chunk.get());
  };
  return BmpReader(head, file.Size(), from_file).Decode();
}

// The headers and palette from the file's first bytes; the rows are fetched by the
// caller's reads, never through the reader's own source.
struct BmpRows::Reader {
  explicit Reader(const FileReader& file)
      : head(Head(file)), reader(head, file.Size(), [](std::size_t, std::size_t) -> const uint8_t* { return nullptr; }) {
    reader.Open(true);
  }
  static std::vector<uint8_t> Head(const FileReader& file) {
    std::vector<uint8_t> head(std::min(file.Size(), kHeadBytes));
    file.ReadAt(0, head);
    return head;
  }
  std::vector<uint8_t> head;
  BmpReader reader;
};

BmpRows::BmpRows(const FileReader& file) : file_(file), reader_(std::make_unique<Reader>(file)) {
  if (reader_->reader.RunLengthCoded()) whole_ = DecodeBmp(file);
}

BmpRows::~BmpRows() = default;

int32_t BmpRows::Width() const { return reader_->reader.Width(); }
int32_t BmpRows::Height() const { return reader_->reader.Height(); }
std::size_t BmpRows::Stride() const { return reader_->reader.InPlaceStride(); }

int64_t BmpRows::ReadBytes() const {
  return whole_ != nullptr ? 0 : static_cast<int64_t>(reader_->reader.ReadChunkBytes());
}


void BmpRows::Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) const {
  if (whole_ != nullptr) {
    for (int32_t y = first; y < end; ++y) {
      std::memcpy(into + static_cast<std::size_t>(y - first) * stride, whole_->Row(y), whole_->Stride());
    }
    return;
  }
  reader_->reader.ReadPictureRows(first, end, into, stride,
                                  [this](std::size_t offset, std::span<uint8_t> bytes) { file_.ReadAt(offset, bytes); });
}

std::unique_ptr<TGraphic> LoadBitmapGraphic(const FileReader& file) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->MutablePixels() = std::move(*DecodeBmp(file));
  bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  return bitmap;
}

}  // namespace mosaic
