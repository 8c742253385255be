#include "platform/formats/png/png_reader.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/formats/exif/exif_orientation.h"
#include "platform/graphics/pixel_buffer.h"
#include "platform/memory/available_memory.h"
#include "platform/system/file_reader.h"

namespace mosaic {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {137, 'P', 'N', 'G', 13, 10, 26, 10};

// The file's bytes are read this many at a time, in order.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

// Deflate gives at most 258 bytes for the shortest code of 2 bits of a run, a little
// over 1032 bytes for each byte of input: a file with fewer bytes than 1/1032 of the
// rows its header declares cannot hold them.
constexpr int64_t kMostDeflateRatio = 1032;

// An ancillary chunk (a colour profile, an EXIF block) may take this much once
// decompressed; a larger one is dropped with a warning by libpng, the pixels kept.
constexpr png_alloc_size_t kMostChunkBytes = png_alloc_size_t{16} << 20;

[[noreturn]] void FailPng(const std::string& reason) { throw EInvalidGraphic("Cannot decode PNG: " + reason); }

// What one decoding shares with libpng's callbacks: the file read in order a chunk at a
// time, the first read error (libpng cannot pass an exception) and libpng's message.
struct Decoding {
  const FileReader* file = nullptr;
  std::vector<uint8_t> chunk = std::vector<uint8_t>(kChunkBytes);
  std::size_t chunk_start = 0;   // the file offset of chunk[0]
  std::size_t chunk_length = 0;  // bytes of the chunk that hold the file
  std::size_t next = 0;          // the file offset libpng reads next
  std::exception_ptr read_error;
  std::string message;
  std::string warning;  // the last one
};

// Refills the chunk at the next offset; false at the file's end or on a read error.
bool Refill(Decoding& decoding) noexcept {
  decoding.chunk_start = decoding.next;
  try {
    decoding.chunk_length = decoding.file->ReadUpTo(decoding.next, decoding.chunk);
  } catch (...) {
    decoding.read_error = std::current_exception();
    decoding.chunk_length = 0;
  }
  return decoding.chunk_length > 0;
}

void ReadPiece(png_structp png, png_bytep into, png_size_t length) {
  auto* decoding = static_cast<Decoding*>(png_get_io_ptr(png));
  while (length > 0) {
    if (decoding->next >= decoding->chunk_start + decoding->chunk_length && !Refill(*decoding)) {
      // png_error leaves through longjmp: no C++ object is live in this frame.
      png_error(png, decoding->read_error  ? "the file cannot be read"
                     : decoding->next == 0 ? "the file is empty"
                                           : "the file ends early: it is truncated");
    }
    const std::size_t at = decoding->next - decoding->chunk_start;
    const std::size_t piece = std::min<std::size_t>(length, decoding->chunk_length - at);
    std::memcpy(into, decoding->chunk.data() + at, piece);
    into += piece;
    length -= piece;
    decoding->next += piece;
  }
}

void OnError(png_structp png, png_const_charp message) {
  static_cast<Decoding*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

// Warnings are about chunks libpng drops (an oversized or malformed profile, a tRNS
// longer than the palette), which leave the pixels as the file holds them; the last is
// kept for the error that may follow it.
void OnWarning(png_structp png, png_const_charp message) {
  static_cast<Decoding*>(png_get_error_ptr(png))->warning = message;
}

struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStructs() { png_destroy_read_struct(&png, &info, nullptr); }
};

// The header's facts, as libpng gives them before any transformation.
struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  int interlace = 0;
  bool transparent_colour = false;  // a tRNS chunk on a grey or RGB picture
  png_colorp palette = nullptr;
  int palette_size = 0;
  png_bytep palette_alphas = nullptr;
  int palette_alpha_count = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_length = 0;
  png_bytep exif = nullptr;
  png_uint_32 exif_length = 0;
  png_size_t row_bytes = 0;  // a row as Read gives it, after the transformations
  int channels = 0;          // after the transformations
};

// The steps of a decoding, each between setjmp and any longjmp: they hold no C++ object
// that a jump would skip. Each returns false after a libpng error.
bool ReadHeader(png_structp png, png_infop info, Header* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, static_cast<png_uint_32>(kMaxPictureSide), static_cast<png_uint_32>(kMaxPictureSide));
  png_set_chunk_malloc_max(png, kMostChunkBytes);
  // A damaged ancillary chunk could be the colour profile, which would be dropped
  // unsaid: every CRC error refuses the file.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_read_info(png, info);
  png_get_IHDR(png, info, &header->width, &header->height, &header->bit_depth, &header->colour_type, &header->interlace,
               nullptr, nullptr);
  png_color_16p transparent = nullptr;
  if (header->colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_get_PLTE(png, info, &header->palette, &header->palette_size);
    png_get_tRNS(png, info, &header->palette_alphas, &header->palette_alpha_count, nullptr);
  } else if (png_get_tRNS(png, info, nullptr, nullptr, &transparent) != 0) {
    header->transparent_colour = true;
  }
  png_charp name = nullptr;
  int compression = 0;
  png_get_iCCP(png, info, &name, &compression, &header->profile, &header->profile_length);
  png_get_eXIf_1(png, info, &header->exif_length, &header->exif);
  return true;
}

// The transformations into the rows Read gives (pixel_layout.h): low-depth grey widened
// to 8 bits, palette indices one a byte, a transparent colour made an alpha channel,
// 16-bit samples in the machine's order. Interlaced rows are put together by libpng.
bool SetTransformations(png_structp png, png_infop info, Header* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (header->colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_packing(png);
  } else if (header->colour_type == PNG_COLOR_TYPE_GRAY && header->bit_depth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (header->transparent_colour) png_set_tRNS_to_alpha(png);
  if (header->bit_depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  if (header->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->row_bytes = png_get_rowbytes(png, info);
  header->channels = png_get_channels(png, info);
  return true;
}

bool ReadRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

bool ReadWhole(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

// Reads the chunks after the pixels up to IEND, checking their CRCs.
bool ReadEnd(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_end(png, nullptr);
  return true;
}

PixelLayout LayoutOf(const Header& header) {
  PixelLayout layout;
  layout.bits = header.bit_depth == 16 ? 16 : 8;
  if (header.colour_type == PNG_COLOR_TYPE_PALETTE) {
    layout.channels = PixelChannels::kPalette;
    auto palette = std::make_shared<Palette>(static_cast<std::size_t>(header.palette_size));
    for (int i = 0; i < header.palette_size; ++i) {
      const png_color& colour = header.palette[i];
      (*palette)[static_cast<std::size_t>(i)] = {
          colour.red, colour.green, colour.blue,
          i < header.palette_alpha_count ? header.palette_alphas[i] : uint8_t{255}};
    }
    layout.palette = std::move(palette);
    return layout;
  }
  const bool alpha = (header.colour_type & PNG_COLOR_MASK_ALPHA) != 0 || header.transparent_colour;
  if ((header.colour_type & PNG_COLOR_MASK_COLOR) != 0) {
    layout.channels = alpha ? PixelChannels::kRgba : PixelChannels::kRgb;
  } else {
    layout.channels = alpha ? PixelChannels::kGreyAlpha : PixelChannels::kGrey;
  }
  return layout;
}

// The bytes of the rows as the file stores them, each with its filter byte: what the
// compressed data must inflate to.
int64_t StoredRowsBytes(const Header& header) {
  const int samples =
      (header.colour_type & PNG_COLOR_MASK_COLOR) != 0 && header.colour_type != PNG_COLOR_TYPE_PALETTE ? 3 : 1;
  const int total = samples + ((header.colour_type & PNG_COLOR_MASK_ALPHA) != 0 ? 1 : 0);
  const int64_t row_bits = int64_t{header.width} * total * header.bit_depth;
  return int64_t{header.height} * ((row_bits + 7) / 8 + 1);
}

class PngSource : public RowSource {
 public:
  explicit PngSource(std::unique_ptr<FileReader> file) : file_(std::move(file)) {
    decoding_.file = file_.get();
    structs_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decoding_, OnError, OnWarning);
    if (structs_.png != nullptr) structs_.info = png_create_info_struct(structs_.png);
    if (structs_.info == nullptr) throw EOutOfResources("Not enough memory to decode a PNG picture");
    png_set_read_fn(structs_.png, &decoding_, ReadPiece);
    Check(ReadHeader(structs_.png, structs_.info, &header_));
    CheckDataSize();
    Check(SetTransformations(structs_.png, structs_.info, &header_));
    layout_ = LayoutOf(header_);
    // Whatever libpng made of the rows, the cutting takes them as the layout says.
    if (header_.row_bytes != static_cast<std::size_t>(Width()) * layout_.BytesPerPixel()) {
      FailPng("libpng gives rows of " + std::to_string(header_.row_bytes) + " bytes for " + SizeText());
    }
    if (header_.profile_length > 0) profile_.assign(header_.profile, header_.profile + header_.profile_length);
    if (header_.exif_length > 0) {
      orientation_ = ExifOrientation(std::span<const uint8_t>(header_.exif, header_.exif_length));
    }
    if (Interlaced() && WholeBytes() > kMaxPictureBytes) {
      FailPng("Picture of " + SizeText() + " is too large to hold in memory");
    }
  }

  int32_t Width() const override { return static_cast<int32_t>(header_.width); }
  int32_t Height() const override { return static_cast<int32_t>(header_.height); }
  const PixelLayout& Layout() const override { return layout_; }
  bool AnyOrder() const override { return false; }
  const std::vector<uint8_t>& ColourProfile() const override { return profile_; }
  int Orientation() const override { return orientation_; }

  // A chunk of the file, zlib's inflate state (its 32 KiB window and tables) and
  // libpng's two rows (this one and the one above, for the filters); an interlaced
  // picture holds its whole decoded rows instead.
  int64_t ReadBytes() const override {
    return static_cast<int64_t>(kChunkBytes) + (int64_t{48} << 10) + 2 * (StoredRowsBytes(header_) / Height() + 1);
  }
  int64_t HeldBytes() const override { return Interlaced() ? WholeBytes() : 0; }

  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    // libpng's state after an error is not to be used again: the error stands.
    if (failure_) std::rethrow_exception(failure_);
    if (first < next_row_) throw std::logic_error("PNG rows are read in order");
    try {
      ReadRows(first, end, into, stride);
    } catch (const Exception&) {
      failure_ = std::current_exception();
      throw;
    }
  }

 private:
  void ReadRows(int32_t first, int32_t end, uint8_t* into, std::size_t stride) {
    if (Interlaced()) {
      if (whole_.empty()) DecodeWhole();
      for (int32_t y = first; y < end; ++y) {
        std::memcpy(into + stride * static_cast<std::size_t>(y - first),
                    whole_.data() + header_.row_bytes * static_cast<std::size_t>(y), header_.row_bytes);
      }
      next_row_ = end;
      return;
    }
    if (first > next_row_) {
      std::vector<uint8_t> skipped(header_.row_bytes);
      while (next_row_ < first) ReadNextRow(skipped.data());
    }
    for (int32_t y = first; y < end; ++y) ReadNextRow(into + stride * static_cast<std::size_t>(y - first));
  }

  bool Interlaced() const { return header_.interlace != PNG_INTERLACE_NONE; }
  int64_t WholeBytes() const { return static_cast<int64_t>(header_.row_bytes) * Height(); }
  std::string SizeText() const { return PictureSizeText(Width(), Height()); }

  // A file on disk too short for its rows is refused before any row is allocated; a
  // stream's length is unknown, and its rows are checked as they come.
  void CheckDataSize() const {
    if (file_->InOrderOnly()) return;
    if (StoredRowsBytes(header_) > static_cast<int64_t>(file_->Size()) * kMostDeflateRatio) {
      FailPng("File of " + std::to_string(file_->Size()) + " bytes is too short for a picture of " +
              PictureSizeText(header_.width, header_.height));
    }
  }

  void ReadNextRow(uint8_t* row) {
    Check(ReadRow(structs_.png, row));
    CheckIndices(row, 1);
    if (++next_row_ == Height()) Check(ReadEnd(structs_.png));
  }

  void DecodeWhole() {
    CheckMemoryFits(WholeBytes(), "to decode an interlaced PNG picture of " + SizeText());
    whole_.resize(static_cast<std::size_t>(WholeBytes()));
    std::vector<png_bytep> rows(static_cast<std::size_t>(Height()));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = whole_.data() + header_.row_bytes * y;
    Check(ReadWhole(structs_.png, rows.data()));
    Check(ReadEnd(structs_.png));
    CheckIndices(whole_.data(), Height());
  }

  // libpng only warns of an index past the palette, once the file is read: the pixel
  // would have no colour, so the file is refused at the row that holds it.
  void CheckIndices(const uint8_t* rows, int32_t count) const {
    if (layout_.channels != PixelChannels::kPalette) return;
    const auto size = static_cast<std::size_t>(header_.palette_size);
    const std::size_t bytes = header_.row_bytes * static_cast<std::size_t>(count);
    const uint8_t* found = std::find_if(rows, rows + bytes, [size](uint8_t index) { return index >= size; });
    if (found != rows + bytes) {
      FailPng("a pixel's palette index " + std::to_string(*found) + " is past the palette's " + std::to_string(size) +
              " entries");
    }
  }

  void Check(bool done) const {
    if (done) return;
    if (decoding_.read_error) std::rethrow_exception(decoding_.read_error);
    // libpng tells what is wrong with a header (a side past the limits) in a warning
    // before its error.
    if (decoding_.message == "Invalid IHDR data" && !decoding_.warning.empty()) {
      FailPng(decoding_.message + " (" + decoding_.warning + ")");
    }
    FailPng(decoding_.message);
  }

  std::unique_ptr<FileReader> file_;
  Decoding decoding_;
  ReadStructs structs_;
  Header header_;
  PixelLayout layout_;
  std::vector<uint8_t> profile_;
  int orientation_ = 1;  // from an eXIf chunk before the pixels
  int32_t next_row_ = 0;
  std::vector<uint8_t> whole_;  // an interlaced picture's rows, once decoded
  std::exception_ptr failure_;  // the error that ended the reading, raised again by every Read
};

}  // namespace

bool IsPngSignature(std::span<const uint8_t> head) {
  return head.size() >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), head.begin());
}

std::unique_ptr<RowSource> OpenPngRows(std::unique_ptr<FileReader> file) {
  return std::make_unique<PngSource>(std::move(file));
}

}  // namespace mosaic
