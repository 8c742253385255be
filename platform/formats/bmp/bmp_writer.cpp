#include "platform/formats/bmp/bmp_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/byte_order.h"
#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/graphics/dib_row.h"
#include "platform/graphics/pixel_conversion.h"
#include "platform/system/file_replacer.h"

namespace mosaic {

namespace {

constexpr std::size_t kHeadersSize = 14 + 40;

std::size_t PaddedStride(const PixelView& pixels) {
  return static_cast<std::size_t>(DibRowBytes(static_cast<uint64_t>(pixels.width), 24));
}

std::size_t ImageSize(const PixelView& pixels) {
  return PaddedStride(pixels) * static_cast<std::size_t>(pixels.height);
}

// Writes little-endian fields one after another.
class HeaderWriter {
 public:
  explicit HeaderWriter(std::array<uint8_t, kHeadersSize>& out) : out_(out) {}
  void U16(uint16_t value) {
    WriteU16(out_, at_, value);
    at_ += 2;
  }
  void U32(uint32_t value) {
    WriteU32(out_, at_, value);
    at_ += 4;
  }

 private:
  std::array<uint8_t, kHeadersSize>& out_;
  std::size_t at_ = 2;  // after "BM"
};

// The sizes fit the 32-bit fields: a picture held whole holds at most kMaxPictureBytes
// (3 GiB) and the row padding adds under 4 bytes a row; a tile written in bands is
// checked when its file is opened.
std::array<uint8_t, kHeadersSize> Headers(const PixelView& pixels) {
  std::array<uint8_t, kHeadersSize> out{'B', 'M'};
  const auto image_size = static_cast<uint32_t>(ImageSize(pixels));
  HeaderWriter put(out);
  put.U32(static_cast<uint32_t>(kHeadersSize) + image_size);
  put.U32(0);  // two reserved words
  put.U32(kHeadersSize);

  put.U32(40);
  put.U32(static_cast<uint32_t>(pixels.width));
  put.U32(static_cast<uint32_t>(pixels.height));
  put.U16(1);   // planes
  put.U16(24);  // bits per pixel
  put.U32(0);   // no compression
  put.U32(image_size);
  put.U32(0);  // horizontal resolution
  put.U32(0);  // vertical resolution
  put.U32(0);  // colours used
  put.U32(0);  // important colours
  return out;
}

// A BMP file holds blue, green, red and nothing else: pixels in another layout are
// converted a row at a time, but transparency would need a colour to lie on, which the
// caller chooses (core/converted_rows.h) before a fragment gets here.
void CheckLayout(const PixelView& pixels) {
  if (pixels.Layout().HasAlpha()) {
    throw EConvertError("Cannot write transparent pixels into a BMP file: they need a background colour first");
  }
}

// Row y of `pixels` in kBgr8: the row itself, or its conversion in `converted`.
std::span<const uint8_t> BgrRow(const PixelView& pixels, int32_t y, std::vector<uint8_t>& converted) {
  const std::size_t bytes = static_cast<std::size_t>(pixels.width) * 3;
  if (pixels.Layout().IsBgr8()) return {pixels.Row(y), bytes};
  converted.resize(bytes);
  ConvertRow(pixels.Layout(), kBgr8, pixels.Row(y), pixels.width, converted.data());
  return converted;
}

}  // namespace

std::size_t Bmp24FileSize(const PixelView& pixels) { return kHeadersSize + ImageSize(pixels); }

void EmitBmp24(const PixelView& pixels, const std::function<void(std::span<const uint8_t>)>& sink) {
  CheckLayout(pixels);
  const std::array<uint8_t, kHeadersSize> headers = Headers(pixels);
  sink(headers);
  // Rows go bottom-up; the layouts agree otherwise, so each row is one piece.
  constexpr std::array<uint8_t, 3> kPadding{};
  const std::size_t row_bytes = static_cast<std::size_t>(pixels.width) * 3;
  const std::span<const uint8_t> padding(kPadding.data(), PaddedStride(pixels) - row_bytes);
  std::vector<uint8_t> converted;
  for (int32_t y = pixels.height - 1; y >= 0; --y) {
    sink(BgrRow(pixels, y, converted));
    if (!padding.empty()) sink(padding);
  }
}

// The file is streamed from the pixels in chunks: a large picture never has a second
// full copy in memory.
void WriteBmp24File(const PixelView& pixels, const std::string& path) {
  FileReplacer file(path, Bmp24FileSize(pixels));
  EmitBmp24(pixels, [&file](std::span<const uint8_t> piece) { file.Write(piece); });
  file.Commit();
}

}  // namespace mosaic

namespace mosaic {

namespace {

// The most bytes of converted rows a band's writer holds at once.
constexpr std::size_t kConvertedBytes = std::size_t{256} << 10;

// A tile of a picture never held whole may be larger than a picture held whole may be,
// but its file gives its sizes in 32 bits.
void CheckTileFits(int32_t width, int32_t height) {
  if (Bmp24FileSize(PixelView{nullptr, 0, width, height}) > UINT32_MAX) {
    throw EOutOfResources("Picture too large (" + PictureSizeText(width, height) + ") for a BMP file");
  }
}

class Bmp24InBands : public FileInBands {
 public:
  Bmp24InBands(const std::string& path, int32_t width, int32_t height)
      : shape_{nullptr, 0, width, height}, file_(path, 0) {
    const std::array<uint8_t, kHeadersSize> headers = Headers(shape_);
    const std::span<const uint8_t> piece = headers;
    file_.WriteAt(0, {&piece, 1});
  }

  // The band's bottom row comes first in the file, its top row last. Rows in another
  // layout are converted a few at a time into a buffer of their own, each few one write.
  void WriteBand(const PixelView& band, int32_t first_row) override {
    CheckLayout(band);
    static constexpr std::array<uint8_t, 3> kPadding{};
    const std::size_t stride = PaddedStride(shape_);
    const std::size_t row_bytes = shape_.RowBytes();
    const std::span<const uint8_t> padding(kPadding.data(), stride - row_bytes);
    const int32_t rows_at_once =
        band.Layout().IsBgr8() ? band.height : static_cast<int32_t>(std::max<std::size_t>(1, kConvertedBytes / stride));
    std::vector<uint8_t> converted;
    for (int32_t top = 0; top < band.height; top += rows_at_once) {
      const int32_t end = std::min(band.height, top + rows_at_once);
      std::vector<std::span<const uint8_t>> pieces;
      pieces.reserve(static_cast<std::size_t>(end - top) * 2);
      if (!band.Layout().IsBgr8()) converted.resize(row_bytes * static_cast<std::size_t>(end - top));
      for (int32_t y = end - 1; y >= top; --y) {
        if (band.Layout().IsBgr8()) {
          pieces.emplace_back(band.Row(y), row_bytes);
        } else {
          uint8_t* const row = converted.data() + row_bytes * static_cast<std::size_t>(y - top);
          ConvertRow(band.Layout(), kBgr8, band.Row(y), band.width, row);
          pieces.emplace_back(row, row_bytes);
        }
        if (!padding.empty()) pieces.push_back(padding);
      }
      const int32_t bottom = first_row + end - 1;
      file_.WriteAt(kHeadersSize + stride * static_cast<std::size_t>(shape_.height - 1 - bottom), pieces);
    }
  }

  void Park() override { file_.Park(); }
  void Commit() override { file_.Commit(); }

 private:
  PixelView shape_;  // the whole picture's width and height, no pixels
  FileReplacer file_;
};

std::unique_ptr<FileInBands> OpenBmp24InBands(const std::string& path, int32_t width, int32_t height) {
  CheckTileFits(width, height);
  return std::make_unique<Bmp24InBands>(path, width, height);
}

// The writer and its list of pieces; the descriptor is given up between bands. (A band
// in another layout than kBgr8 takes kConvertedBytes more while it is written.)
int64_t Bmp24OpenBytes(int32_t) { return 1024; }

}  // namespace

const BandedWriting kBmp24InBands = {OpenBmp24InBands, true, Bmp24OpenBytes};

}  // namespace mosaic
