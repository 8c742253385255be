#include "platform/formats/png/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/system/file_replacer.h"

namespace mosaic {

namespace {

// Chosen on the 600 tiles of 200 x 200 of the 6000 x 4000 photo of make bench, encoded
// one after the other (seconds, megabytes of PNG; the BMP tiles hold 72 MB):
//   zlib level 6, all filters (libpng's default)   7.92 s  46.2 MB
//   level 1, all filters                            2.70 s  43.8 MB
//   level 1, "paeth" only                           2.33 s  45.1 MB
//   level 2, "up" only                              2.12 s  43.3 MB
//   level 1, "up" only                              1.98 s  43.3 MB   <- these
//   level 1, "up" only, run-length strategy         1.69 s  48.9 MB
//   level 1, no filter, run-length strategy         1.59 s  58.0 MB
// Level 1 with the "up" filter is four times as fast as the default and smaller; the
// run-length strategy saves another 15 % of the time for 13 % larger files.
struct PngSettings {
  int level;
  int strategy;
  int filters;
};
constexpr PngSettings kPngSettings = {1, Z_DEFAULT_STRATEGY, PNG_FILTER_UP};

// The blocks of one encoding (libpng's structures and rows, zlib's window, hash chains
// and pending output, some 300 KB), kept by each thread for its next encoding. Fragments
// are written by the thousand, each on one worker; given back to malloc, a worker's
// blocks of that size are returned to the system at once (glibc trims a thread's heap
// with madvise) and faulted in again by the next file. Cutting a 4096 x 4096 RGBA sheet
// into 4096 frames of 64 x 64 on two cores, that was 11 474 madvise calls and 0.51 s of
// system time; with the blocks kept, 32 calls and 0.35 s (means of 5 runs). A block is
// taken again only at the size it was made, and a thread keeps at most
// kKeptBlockBytes: beside the budget the cutting plans, 1 MiB a worker.
constexpr std::size_t kKeptBlockBytes = std::size_t{1} << 20;

class KeptBlocks {
 public:
  KeptBlocks() { blocks_.reserve(32); }
  ~KeptBlocks() {
    for (const Block& block : blocks_) std::free(block.memory);
  }

  void* Take(std::size_t size) {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      if (blocks_[i].size != size) continue;
      void* memory = blocks_[i].memory;
      kept_ -= size;
      blocks_[i] = blocks_.back();
      blocks_.pop_back();
      return memory;
    }
    return std::malloc(size);
  }

  void Give(void* memory, std::size_t size) {
    if (kept_ + size > kKeptBlockBytes || blocks_.size() == blocks_.capacity()) {
      std::free(memory);
      return;
    }
    blocks_.push_back({memory, size});
    kept_ += size;
  }

 private:
  struct Block {
    void* memory;
    std::size_t size;
  };
  std::vector<Block> blocks_;
  std::size_t kept_ = 0;
};

// A block remembers its size just before the bytes libpng gets, as free() is told none.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

KeptBlocks& ThreadBlocks() {
  thread_local KeptBlocks blocks;
  return blocks;
}

png_voidp TakeBlock(png_structp, png_alloc_size_t size) {
  auto* block = static_cast<uint8_t*>(ThreadBlocks().Take(size + kBlockHeader));
  if (block == nullptr) return nullptr;  // libpng raises its "Out of memory" error
  std::memcpy(block, &size, sizeof size);
  return block + kBlockHeader;
}

void GiveBlock(png_structp, png_voidp memory) {
  if (memory == nullptr) return;
  uint8_t* block = static_cast<uint8_t*>(memory) - kBlockHeader;
  png_alloc_size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  ThreadBlocks().Give(block, size + kBlockHeader);
}

// What one encoding shares with libpng's callbacks: the sink, the first exception the
// sink raised and libpng's message when it fails.
struct Encoding {
  const std::function<void(std::span<const uint8_t>)>* sink;
  std::exception_ptr sink_error;
  std::string message;
};

void WritePiece(png_structp png, png_bytep data, png_size_t length) {
  auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
  try {
    (*encoding->sink)(std::span<const uint8_t>(data, length));
    return;
  } catch (...) {
    encoding->sink_error = std::current_exception();
  }
  // Outside the handler: png_error leaves through longjmp, which must skip no live C++
  // object.
  png_error(png, "the output failed");
}

void Flush(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
  static_cast<Encoding*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

// Warnings are about settings this writer does not use; they change nothing in the
// file.
void OnWarning(png_structp, png_const_charp) {}

struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStructs() { png_destroy_write_struct(&png, &info); }
};

// How a layout goes into a PNG file: its IHDR, its PLTE and tRNS, and what libpng
// does to each row on its way (swapping blue and red, 16-bit samples into the file's
// big-endian order, packing palette indices into fewer bits). Plain data, made before
// libpng is called.
struct PngPlan {
  int32_t width = 0;
  int32_t height = 0;
  int bit_depth = 8;
  int colour_type = PNG_COLOR_TYPE_RGB;
  bool bgr = false;
  bool swap = false;
  std::array<png_color, 256> palette{};
  std::array<png_byte, 256> palette_alphas{};
  int palette_size = 0;
  int palette_alpha_count = 0;  // the entries up to the last one not opaque
  const png_byte* profile = nullptr;
  png_uint_32 profile_length = 0;
};

int ColourTypeOf(PixelChannels channels) {
  switch (channels) {
    case PixelChannels::kGrey:
      return PNG_COLOR_TYPE_GRAY;
    case PixelChannels::kGreyAlpha:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case PixelChannels::kBgr:
    case PixelChannels::kRgb:
      return PNG_COLOR_TYPE_RGB;
    case PixelChannels::kRgba:
      return PNG_COLOR_TYPE_RGB_ALPHA;
    case PixelChannels::kPalette:
      return PNG_COLOR_TYPE_PALETTE;
  }
  return PNG_COLOR_TYPE_RGB;
}

// A palette picture is written with the fewest bits a pixel that index its palette (1,
// 2, 4 or 8), as encoders write them, so a picture read from a 1-bit file comes back
// 1-bit.
int PaletteDepth(std::size_t entries) {
  if (entries <= 2) return 1;
  if (entries <= 4) return 2;
  if (entries <= 16) return 4;
  return 8;
}

PngPlan PlanOf(const PixelLayout& layout, const std::vector<uint8_t>* profile, int32_t width, int32_t height) {
  PngPlan plan;
  plan.width = width;
  plan.height = height;
  plan.colour_type = ColourTypeOf(layout.channels);
  plan.bgr = layout.channels == PixelChannels::kBgr;
  plan.bit_depth = layout.bits == 16 && layout.channels != PixelChannels::kPalette ? 16 : 8;
  plan.swap = plan.bit_depth == 16 && std::endian::native == std::endian::little;
  if (layout.channels == PixelChannels::kPalette) {
    const std::size_t entries = layout.palette ? layout.palette->size() : 0;
    if (entries < 1 || entries > plan.palette.size()) {
      throw EFCreateError("Cannot encode PNG: a palette of " + std::to_string(entries) +
                          " entries, where PNG holds 1 to 256");
    }
    plan.palette_size = static_cast<int>(entries);
    plan.bit_depth = PaletteDepth(entries);
    for (std::size_t i = 0; i < entries; ++i) {
      const PaletteEntry& entry = (*layout.palette)[i];
      plan.palette[i] = {entry.red, entry.green, entry.blue};
      plan.palette_alphas[i] = entry.alpha;
      if (entry.alpha != 255) plan.palette_alpha_count = static_cast<int>(i) + 1;
    }
  }
  if (profile != nullptr && !profile->empty()) {
    plan.profile = profile->data();
    plan.profile_length = static_cast<png_uint_32>(profile->size());
  }
  return plan;
}

// The steps of an encoding, each between setjmp and any longjmp: they hold no C++
// object that a jump would skip. Each returns false after a libpng error.
bool Begin(png_structp png, png_infop info, const PngPlan* plan) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_compression_level(png, kPngSettings.level);
  png_set_compression_strategy(png, kPngSettings.strategy);
  // Palette indices are no samples to predict: filtering them only costs time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE,
                 plan->colour_type == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE : kPngSettings.filters);
  png_set_IHDR(png, info, static_cast<png_uint_32>(plan->width), static_cast<png_uint_32>(plan->height),
               plan->bit_depth, plan->colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (plan->palette_size > 0) {
    png_set_PLTE(png, info, plan->palette.data(), plan->palette_size);
    if (plan->palette_alpha_count > 0) {
      png_set_tRNS(png, info, plan->palette_alphas.data(), plan->palette_alpha_count, nullptr);
    }
  }
  // libpng checks the profile against the colour type and leaves out, with a warning,
  // one that does not fit it (an RGB profile on grey pixels).
  if (plan->profile != nullptr) {
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, plan->profile, plan->profile_length);
  }
  png_write_info(png, info);
  if (plan->bgr) png_set_bgr(png);
  if (plan->swap) png_set_swap(png);
  if (plan->bit_depth < 8) png_set_packing(png);
  return true;
}

bool Rows(png_structp png, const PixelView& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int32_t y = 0; y < rows.height; ++y) png_write_row(png, rows.Row(y));
  return true;
}

bool End(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, nullptr);
  return true;
}

// One PNG file on its way to a sink: the header with the first rows (which name the
// layout and the colour profile), then the rest of the rows in order, then the end.
// libpng keeps its state between the calls.
class PngEncoder {
 public:
  PngEncoder(std::function<void(std::span<const uint8_t>)> sink, int32_t width, int32_t height)
      : sink_(std::move(sink)), encoding_{&sink_, nullptr, {}}, width_(width), height_(height) {
    // libpng would say only "Invalid IHDR data".
    if (width < 1 || height < 1) {
      throw EFCreateError("Cannot encode PNG: a picture of " + std::to_string(width) + " × " + std::to_string(height) +
                          " pixels has no pixels to write");
    }
    structs_.png =
        png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &encoding_, OnError, OnWarning, nullptr, TakeBlock, GiveBlock);
    if (structs_.png != nullptr) structs_.info = png_create_info_struct(structs_.png);
    if (structs_.info == nullptr) throw EFCreateError("Cannot encode PNG: out of memory");
    png_set_write_fn(structs_.png, &encoding_, WritePiece, Flush);
    // A profile libpng finds unfit is left out with a warning, not an error.
    png_set_benign_errors(structs_.png, 1);
  }
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  void Write(const PixelView& rows) {
    if (!started_) {
      const PngPlan plan = PlanOf(rows.Layout(), rows.colour_profile, width_, height_);
      Check(Begin(structs_.png, structs_.info, &plan));
      started_ = true;
    }
    Check(Rows(structs_.png, rows));
  }
  void Finish() { Check(End(structs_.png)); }

 private:
  void Check(bool done) {
    if (done) return;
    if (encoding_.sink_error) std::rethrow_exception(encoding_.sink_error);
    throw EFCreateError("Cannot encode PNG: " + encoding_.message);
  }

  std::function<void(std::span<const uint8_t>)> sink_;
  Encoding encoding_;
  WriteStructs structs_;
  int32_t width_;
  int32_t height_;
  bool started_ = false;
};

// A file in bands gathers libpng's output in chunks this large: every tile of a row of
// tiles is open at once.
constexpr std::size_t kBandedChunkBytes = std::size_t{64} << 10;

class PngInBands : public FileInBands {
 public:
  PngInBands(const std::string& path, int32_t width, int32_t height)
      : file_(path, kBandedChunkBytes),
        encoder_([this](std::span<const uint8_t> piece) { file_.Write(piece); }, width, height) {}

  void WriteBand(const PixelView& band, int32_t) override { encoder_.Write(band); }
  void Park() override { file_.Park(); }
  void Commit() override {
    encoder_.Finish();
    file_.Commit();
  }

 private:
  FileReplacer file_;
  PngEncoder encoder_;
};

std::unique_ptr<FileInBands> OpenPngInBands(const std::string& path, int32_t width, int32_t height) {
  return std::make_unique<PngInBands>(path, width, height);
}

// zlib's deflate state at its default window and memory level (256 KiB and its
// pending buffer), libpng's two rows (this and the one above, for the filter; of the
// widest layout, 16-bit RGBA, since the layout comes with the first band) and the
// gathered chunk.
int64_t PngOpenBytes(int32_t width) {
  constexpr int64_t kWidestPixel = 8;
  return (int64_t{320} << 10) + 2 * (int64_t{width} * kWidestPixel + 1) + static_cast<int64_t>(kBandedChunkBytes);
}

}  // namespace

const BandedWriting kPngInBands = {OpenPngInBands, false, PngOpenBytes};

bool PngHolds(const PixelLayout&) { return true; }

void EmitPng(const PixelView& pixels, const std::function<void(std::span<const uint8_t>)>& sink) {
  PngEncoder encoder(sink, pixels.width, pixels.height);
  encoder.Write(pixels);
  encoder.Finish();
}

void WritePngFile(const PixelView& pixels, const std::string& path) {
  // The file is at most about the size of the pixels; most are far smaller.
  FileReplacer file(path, pixels.RowBytes() * static_cast<std::size_t>(pixels.height) / 2);
  EmitPng(pixels, [&file](std::span<const uint8_t> piece) { file.Write(piece); });
  file.Commit();
}

}  // namespace mosaic
