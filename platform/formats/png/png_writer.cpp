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

// The encoding itself, between setjmp and any longjmp: it holds no C++ object that a
// jump would skip. Returns false after a libpng error.
bool Encode(png_structp png, png_infop info, const PixelView& pixels) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_compression_level(png, kPngSettings.level);
  png_set_compression_strategy(png, kPngSettings.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, kPngSettings.filters);
  png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int32_t y = 0; y < pixels.height; ++y) png_write_row(png, pixels.Row(y));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

void EmitPng(const PixelView& pixels, const std::function<void(std::span<const uint8_t>)>& sink) {
  // libpng would say only "Invalid IHDR data".
  if (pixels.width < 1 || pixels.height < 1) {
    throw EFCreateError("Cannot encode PNG: a picture of " + std::to_string(pixels.width) + " × " +
                        std::to_string(pixels.height) + " pixels has no pixels to write");
  }
  Encoding encoding{&sink, nullptr, {}};
  WriteStructs structs;
  structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, OnError, OnWarning);
  if (structs.png != nullptr) structs.info = png_create_info_struct(structs.png);
  if (structs.info == nullptr) throw EFCreateError("Cannot encode PNG: out of memory");
  png_set_write_fn(structs.png, &encoding, WritePiece, Flush);
  if (Encode(structs.png, structs.info, pixels)) return;
  if (encoding.sink_error) std::rethrow_exception(encoding.sink_error);
  throw EFCreateError("Cannot encode PNG: " + encoding.message);
}

void WritePngFile(const PixelView& pixels, const std::string& path) {
  // The file is at most about the size of the pixels; most are far smaller.
  FileReplacer file(path, pixels.RowBytes() * static_cast<std::size_t>(pixels.height) / 2);
  EmitPng(pixels, [&file](std::span<const uint8_t> piece) { file.Write(piece); });
  file.Commit();
}

}  // namespace mosaic
