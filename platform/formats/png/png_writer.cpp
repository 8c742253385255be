#include "platform/formats/png/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <exception>
#include <memory>
#include <string>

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

// The steps of an encoding, each between setjmp and any longjmp: they hold no C++
// object that a jump would skip. Each returns false after a libpng error.
bool Begin(png_structp png, png_infop info, int32_t width, int32_t height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_compression_level(png, kPngSettings.level);
  png_set_compression_strategy(png, kPngSettings.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, kPngSettings.filters);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_set_bgr(png);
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

// One PNG file on its way to a sink: the header at construction, then the rows in
// order, then the end. libpng keeps its state between the calls.
class PngEncoder {
 public:
  PngEncoder(std::function<void(std::span<const uint8_t>)> sink, int32_t width, int32_t height)
      : sink_(std::move(sink)), encoding_{&sink_, nullptr, {}} {
    // libpng would say only "Invalid IHDR data".
    if (width < 1 || height < 1) {
      throw EFCreateError("Cannot encode PNG: a picture of " + std::to_string(width) + " × " +
                          std::to_string(height) + " pixels has no pixels to write");
    }
    structs_.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding_, OnError, OnWarning);
    if (structs_.png != nullptr) structs_.info = png_create_info_struct(structs_.png);
    if (structs_.info == nullptr) throw EFCreateError("Cannot encode PNG: out of memory");
    png_set_write_fn(structs_.png, &encoding_, WritePiece, Flush);
    Check(Begin(structs_.png, structs_.info, width, height));
  }
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  void Write(const PixelView& rows) { Check(Rows(structs_.png, rows)); }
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
// pending buffer), libpng's two rows (this and the one above, for the filter) and
// the gathered chunk.
int64_t PngOpenBytes(int32_t width) {
  return (int64_t{320} << 10) + 2 * (int64_t{width} * 3 + 1) + static_cast<int64_t>(kBandedChunkBytes);
}

}  // namespace

const BandedWriting kPngInBands = {OpenPngInBands, false, PngOpenBytes};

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
