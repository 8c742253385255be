#include "platform/formats/tiff/tiff_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/tiff/tiff_handle.h"
#include "platform/system/file_replacer.h"

namespace mosaic {

namespace {

// Chosen on the 600 tiles of 200 x 200 of make bench's 6000 x 4000 16-bit RGB TIFF
// (scripts/bench-tiff.sh), the whole cut by mosaic-cut on every core of a loaded
// machine (median of 5 runs; MB of fragments):
//   deflate level 1 (libdeflate)                     0.99 s  133.7 MB
//   deflate level 1, horizontal predictor            1.13 s  120.5 MB
//   no compression                                   0.40 s  144.1 MB   <- this
// The low bytes of 16-bit samples of a photo or a scan are noise to deflate: it saves
// 7 % (16 % with the predictor) for two and a half times the time, so fragments are
// written as they are.
struct TiffSettings {
  uint16_t compression;
  int level;       // deflate's level, for COMPRESSION_ADOBE_DEFLATE
  uint16_t predictor;
};
constexpr TiffSettings kTiffSettings = {COMPRESSION_NONE, 1, PREDICTOR_NONE};

// A strip holds about this many bytes of pixels, at least one row.
constexpr std::size_t kStripBytes = std::size_t{64} << 10;

// Files whose pixels would come near classic TIFF's 4 GiB of offsets are BigTIFF.
constexpr uint64_t kBigFileBytes = uint64_t{3} << 30;

uint16_t PhotometricOf(PixelChannels channels) {
  switch (channels) {
    case PixelChannels::kGrey:
    case PixelChannels::kGreyAlpha:
      return PHOTOMETRIC_MINISBLACK;
    case PixelChannels::kPalette:
      return PHOTOMETRIC_PALETTE;
    case PixelChannels::kBgr:
    case PixelChannels::kRgb:
    case PixelChannels::kRgba:
      break;
  }
  return PHOTOMETRIC_RGB;
}

// One TIFF file on its way to its name: its tags at the first band (which names the
// layout), then its rows gathered into strips, top-down, then its directory.
class TiffEncoder : public FileInBands {
 public:
  TiffEncoder(const std::string& path, int32_t width, int32_t height)
      : width_(width), height_(height), file_(path, kStripBytes) {
    if (width < 1 || height < 1) {
      throw EFCreateError("Cannot encode TIFF: a picture of " + std::to_string(width) + " × " +
                          std::to_string(height) + " pixels has no pixels to write");
    }
  }

  void WriteBand(const PixelView& band, int32_t) override {
    if (!handle_) Begin(band);
    for (int32_t y = 0; y < band.height; ++y) {
      uint8_t* const row = strip_.data() + static_cast<std::size_t>(rows_held_) * row_bytes_;
      std::memcpy(row, band.Row(y), row_bytes_);
      if (bgr_) {
        for (std::size_t x = 0; x < row_bytes_; x += 3) std::swap(row[x], row[x + 2]);
      }
      if (++rows_held_ == rows_per_strip_) WriteStrip();
    }
  }

  void Park() override { file_.Park(); }

  void Commit() override {
    if (!handle_) throw EFCreateError("Cannot encode TIFF: no rows were written");
    if (rows_held_ > 0) WriteStrip();
    handle_->Close();
    file_.Commit();
  }

 private:
  void Begin(const PixelView& band) {
    const PixelLayout& layout = band.Layout();
    bgr_ = layout.channels == PixelChannels::kBgr;
    row_bytes_ = static_cast<std::size_t>(width_) * layout.BytesPerPixel();
    rows_per_strip_ = static_cast<int32_t>(std::clamp<std::size_t>(kStripBytes / row_bytes_, 1,
                                                                  static_cast<std::size_t>(height_)));
    strip_.resize(row_bytes_ * static_cast<std::size_t>(rows_per_strip_));
    handle_.emplace(file_, row_bytes_ * static_cast<uint64_t>(height_) > kBigFileBytes);
    TIFF* const tiff = handle_->get();
    bool set = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width_)) == 1 &&
               TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height_)) == 1 &&
               TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(layout.bits)) == 1 &&
               TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(layout.SampleCount())) == 1 &&
               TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PhotometricOf(layout.channels)) == 1 &&
               TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
               TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows_per_strip_)) == 1 &&
               TIFFSetField(tiff, TIFFTAG_COMPRESSION, kTiffSettings.compression) == 1;
    if (set && kTiffSettings.compression == COMPRESSION_ADOBE_DEFLATE) {
      set = TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, kTiffSettings.level) == 1 &&
            TIFFSetField(tiff, TIFFTAG_PREDICTOR, kTiffSettings.predictor) == 1;
    }
    if (set && layout.HasAlpha() && layout.channels != PixelChannels::kPalette) {
      const uint16_t straight = EXTRASAMPLE_UNASSALPHA;
      set = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t{1}, &straight) == 1;
    }
    if (set && layout.channels == PixelChannels::kPalette) set = SetColourMap(tiff, layout);
    const std::vector<uint8_t>* profile = band.colour_profile;
    if (set && profile != nullptr && !profile->empty()) {
      set = TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile->size()), profile->data()) == 1;
    }
    if (!set) handle_->Fail("libtiff refused the picture's tags");
  }

  // A colour map has 256 entries for 8-bit indices, 16 bits a sample; entries past the
  // palette's are black.
  static bool SetColourMap(TIFF* tiff, const PixelLayout& layout) {
    std::array<std::array<uint16_t, 256>, 3> map{};
    const Palette& palette = layout.palette ? *layout.palette : Palette();
    for (std::size_t i = 0; i < std::min<std::size_t>(palette.size(), 256); ++i) {
      map[0][i] = static_cast<uint16_t>(palette[i].red * 257);
      map[1][i] = static_cast<uint16_t>(palette[i].green * 257);
      map[2][i] = static_cast<uint16_t>(palette[i].blue * 257);
    }
    return TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data()) == 1;
  }

  void WriteStrip() {
    const tmsize_t bytes = static_cast<tmsize_t>(static_cast<std::size_t>(rows_held_) * row_bytes_);
    if (TIFFWriteEncodedStrip(handle_->get(), next_strip_, strip_.data(), bytes) != bytes) {
      handle_->Fail("a strip could not be written");
    }
    ++next_strip_;
    rows_held_ = 0;
  }

  int32_t width_;
  int32_t height_;
  FileReplacer file_;
  std::optional<TiffHandle> handle_;  // once the first band names the layout
  bool bgr_ = false;
  std::size_t row_bytes_ = 0;
  int32_t rows_per_strip_ = 1;
  std::vector<uint8_t> strip_;
  int32_t rows_held_ = 0;
  uint32_t next_strip_ = 0;
};

std::unique_ptr<FileInBands> OpenTiffInBands(const std::string& path, int32_t width, int32_t height) {
  return std::make_unique<TiffEncoder>(path, width, height);
}

// The strip gathered, libtiff's buffer of its coded bytes, and libtiff's directory and
// codec state (a deflate encoder's 256 KiB window and pending buffer, were the
// settings to compress).
int64_t TiffOpenBytes(int32_t) { return 2 * static_cast<int64_t>(kStripBytes) + (int64_t{384} << 10); }

}  // namespace

const BandedWriting kTiffInBands = {OpenTiffInBands, false, TiffOpenBytes};

void WriteTiffFile(const PixelView& pixels, const std::string& path) {
  TiffEncoder file(path, pixels.width, pixels.height);
  file.WriteBand(pixels, 0);
  file.Commit();
}

bool TiffHolds(const PixelLayout& layout) {
  return layout.channels != PixelChannels::kPalette || !layout.HasAlpha();
}

}  // namespace mosaic
