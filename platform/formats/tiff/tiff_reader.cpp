#include "platform/formats/tiff/tiff_reader.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/tiff/tiff_handle.h"
#include "platform/formats/tiff/tiff_samples.h"
#include "platform/system/file_reader.h"

namespace mosaic {

namespace {

// A strip larger than this, decoded, is read a row at a time instead (in order): a
// picture stored as one compressed strip would otherwise be held whole.
constexpr int64_t kLargestStrip = int64_t{8} << 20;
// Tiles are always decoded whole; larger ones are refused.
constexpr int64_t kLargestTile = int64_t{64} << 20;
// libtiff's own memory for one handle beside the decoded block and the arrays of its
// strips or tiles: its directory's tags, the codec's state (zlib's window, libjpeg's
// tables and rows).
constexpr int64_t kHandleBytes = int64_t{384} << 10;

[[noreturn]] void Refuse(const std::string& reason) { throw EInvalidGraphic("Cannot decode TIFF: " + reason); }

// The most pixel bytes a compressed byte may stand for under each compression the
// reader takes: deflate at most 1032 (zlib's limit), LZW with 12-bit codes at most
// 4094 bytes a code (a full table never cleared), PackBits 64, baseline JPEG a few
// hundred for a plain colour. A file declaring
// more is a decompression bomb (or damaged) and is refused before a row is decoded.
int64_t MostExpansion(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1040;
    case COMPRESSION_LZW:
      return 2800;
    case COMPRESSION_JPEG:
      return 1100;
    default:
      Refuse("compression " + std::to_string(compression) +
             " is not read (none, LZW, deflate, PackBits and JPEG are)");
  }
}

template <typename Value>
Value FieldOr(TIFF* tiff, ttag_t tag, Value otherwise) {
  Value value{};
  return TIFFGetField(tiff, tag, &value) == 1 ? value : otherwise;
}

// What the reader knows of the page once opened: its geometry, how its samples are
// stored and which layout they become.
struct TiffPage {
  int32_t width = 0;
  int32_t height = 0;
  bool tiled = false;
  uint32_t block_width = 0;   // a tile's width, or the picture's for strips
  uint32_t block_height = 0;  // a tile's height, or the rows a strip
  uint32_t blocks_across = 1;
  uint32_t blocks_down = 0;
  uint32_t blocks_per_plane = 0;
  int64_t block_bytes = 0;    // one plane of one decoded block
  bool by_rows = false;       // a strip too large: rows in order
  TiffSampling sampling;
  PixelLayout layout;
  std::vector<uint8_t> colour_profile;
  int orientation = 1;

  int Planes() const { return sampling.planes ? sampling.UsedSamples() : 1; }
};

// Makes page `page` (from 1) the handle's current directory, with the settings every
// handle of the page reads with: YCbCr JPEG converted to RGB by libtiff.
void OpenPage(TiffHandle& handle, int32_t page) {
  TIFF* const tiff = handle.get();
  if (page > 1 && TIFFSetDirectory(tiff, static_cast<tdir_t>(page - 1)) != 1) {
    const tdir_t pages = TIFFNumberOfDirectories(tiff);
    Refuse("there is no page " + std::to_string(page) + "; the file holds " + std::to_string(pages) +
           (pages == 1 ? " page" : " pages"));
  }
  const bool jpeg_rgb = FieldOr<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == COMPRESSION_JPEG &&
                        FieldOr<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0) == PHOTOMETRIC_YCBCR;
  if (jpeg_rgb && TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) handle.Fail("no JPEG decoder");
}

TiffSampling SamplingOf(TIFF* tiff, bool jpeg_rgb) {
  TiffSampling sampling;
  const auto photometric = FieldOr<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0xFFFF);
  const auto bits = FieldOr<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  const auto samples = FieldOr<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  const auto format = FieldOr<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  const auto planar = FieldOr<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) {
    Refuse("samples of format " + std::to_string(format) + " are not read (unsigned integers are)");
  }
  sampling.bits = bits;
  sampling.samples = samples;
  sampling.planes = planar == PLANARCONFIG_SEPARATE && samples > 1;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
      sampling.colour = TiffColour::kGrey;
      break;
    case PHOTOMETRIC_MINISWHITE:
      sampling.colour = TiffColour::kGreyInverted;
      break;
    case PHOTOMETRIC_RGB:
      sampling.colour = TiffColour::kRgb;
      break;
    case PHOTOMETRIC_PALETTE:
      sampling.colour = TiffColour::kPalette;
      break;
    case PHOTOMETRIC_SEPARATED:
      if (FieldOr<uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK) != INKSET_CMYK) Refuse("inks other than CMYK");
      sampling.colour = TiffColour::kCmyk;
      break;
    case PHOTOMETRIC_YCBCR:
      if (!jpeg_rgb) Refuse("YCbCr pictures are read only JPEG-compressed");
      sampling.colour = TiffColour::kRgb;
      break;
    default:
      Refuse("photometric interpretation " + std::to_string(photometric) +
             " is not read (grey, RGB, palette, CMYK and YCbCr JPEG are)");
  }
  const int colours = sampling.UsedSamples();
  if (samples < colours) {
    Refuse(std::to_string(samples) + " samples a pixel are too few for its colours");
  }
  // The first extra sample is alpha when the file says so, and also when it says
  // nothing of one extra sample of grey or RGB (as older writers leave it).
  uint16_t extra_count = 0;
  const uint16_t* extra = nullptr;
  const bool extras_named = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) == 1;
  if (samples > colours && sampling.colour != TiffColour::kPalette) {
    if (extras_named && extra_count > 0 && extra[0] == EXTRASAMPLE_ASSOCALPHA) {
      sampling.alpha = TiffAlpha::kPremultiplied;
    } else if (extras_named && extra_count > 0 && extra[0] == EXTRASAMPLE_UNASSALPHA) {
      sampling.alpha = TiffAlpha::kStraight;
    } else if (!extras_named && samples == colours + 1 && sampling.colour != TiffColour::kCmyk) {
      sampling.alpha = TiffAlpha::kStraight;
    }
  }
  const bool packed = (sampling.colour == TiffColour::kGrey || sampling.colour == TiffColour::kGreyInverted ||
                       sampling.colour == TiffColour::kPalette) &&
                      samples == 1 && (bits == 1 || bits == 2 || bits == 4);
  if (!packed && bits != 8 && !(bits == 16 && sampling.colour != TiffColour::kPalette)) {
    Refuse(std::to_string(bits) + "-bit samples are not read here (8 and 16 bits are, and 1, 2 and 4 for grey and palette)");
  }
  return sampling;
}

// Colour map entries are 16 bits; files of old writers hold 8-bit values in them,
// which shows as no entry above 255 (ImageMagick and libtiff's tools tell them alike).
std::shared_ptr<const Palette> PaletteOf(TIFF* tiff, int bits) {
  uint16_t* red = nullptr;
  uint16_t* green = nullptr;
  uint16_t* blue = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) Refuse("a palette picture without its colour map");
  const std::size_t entries = std::size_t{1} << bits;
  bool sixteen = false;
  for (std::size_t i = 0; i < entries; ++i) sixteen = sixteen || red[i] > 255 || green[i] > 255 || blue[i] > 255;
  const auto eight = [sixteen](uint16_t value) {
    return static_cast<uint8_t>(sixteen ? (value + 128u) / 257u : value);
  };
  auto palette = std::make_shared<Palette>(entries);
  for (std::size_t i = 0; i < entries; ++i) (*palette)[i] = {eight(red[i]), eight(green[i]), eight(blue[i]), 255};
  return palette;
}

// Refuses a page whose blocks declare more decoded bytes than their coded bytes can
// hold, or that lie beyond the file's end, before anything is allocated for them.
void CheckBlocks(TIFF* tiff, const TiffPage& page, uint64_t file_size) {
  const int64_t expansion = MostExpansion(FieldOr<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE));
  const uint32_t blocks = page.blocks_per_plane * static_cast<uint32_t>(page.Planes());
  if (static_cast<uint32_t>(TIFFNumberOfStrips(tiff)) < blocks && !page.tiled) Refuse("strips are missing");
  if (page.tiled && static_cast<uint32_t>(TIFFNumberOfTiles(tiff)) < blocks) Refuse("tiles are missing");
  for (uint32_t block = 0; block < blocks; ++block) {
    int error = 0;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, block, &error);
    const uint64_t coded = TIFFGetStrileByteCountWithErr(tiff, block, &error);
    if (error != 0 || offset > file_size || coded > file_size - offset) {
      Refuse(std::string(page.tiled ? "tile " : "strip ") + std::to_string(block) + " lies beyond the file's end");
    }
    // Rows past the picture's bottom in its last block are not decoded.
    const uint32_t down = block % page.blocks_per_plane / page.blocks_across;
    const uint64_t rows = std::min<uint64_t>(page.block_height, static_cast<uint64_t>(page.height) -
                                                                    uint64_t{down} * page.block_height);
    const uint64_t decoded = static_cast<uint64_t>(page.block_bytes) / page.block_height * rows;
    if (decoded > coded * static_cast<uint64_t>(expansion) + 4096) {
      Refuse(std::string(page.tiled ? "tile " : "strip ") + std::to_string(block) + " declares " +
             std::to_string(decoded) + " bytes of pixels from " + std::to_string(coded) + " bytes");
    }
  }
}

TiffPage Describe(TiffHandle& handle, uint64_t file_size) {
  TIFF* const tiff = handle.get();
  TiffPage page;
  uint32_t width = 0;
  uint32_t height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
    Refuse("a picture of " + std::to_string(width) + " × " + std::to_string(height) + " pixels");
  }
  page.width = static_cast<int32_t>(width);
  page.height = static_cast<int32_t>(height);
  const bool jpeg_rgb = FieldOr<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == COMPRESSION_JPEG &&
                        FieldOr<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0) == PHOTOMETRIC_YCBCR;
  page.sampling = SamplingOf(tiff, jpeg_rgb);
  page.tiled = TIFFIsTiled(tiff) != 0;
  if (page.tiled) {
    page.block_width = FieldOr<uint32_t>(tiff, TIFFTAG_TILEWIDTH, 0);
    page.block_height = FieldOr<uint32_t>(tiff, TIFFTAG_TILELENGTH, 0);
    if (page.block_width == 0 || page.block_height == 0) Refuse("tiles of no pixels");
    page.blocks_across = static_cast<uint32_t>((uint64_t{width} + page.block_width - 1) / page.block_width);
    page.block_bytes = TIFFTileSize64(tiff);
  } else {
    page.block_width = width;
    page.block_height = std::min(FieldOr<uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, height), height);
    if (page.block_height == 0) Refuse("strips of no rows");
    page.block_bytes = TIFFVStripSize64(tiff, page.block_height);
  }
  if (page.block_bytes <= 0) handle.Fail("its strips or tiles have no size");
  page.blocks_down = static_cast<uint32_t>((uint64_t{height} + page.block_height - 1) / page.block_height);
  page.blocks_per_plane = page.blocks_down * page.blocks_across;
  const int64_t all_planes = page.block_bytes * page.Planes();
  if (page.tiled && all_planes > kLargestTile) Refuse("tiles of " + std::to_string(all_planes) + " bytes");
  page.by_rows = !page.tiled && all_planes > kLargestStrip;
  if (page.by_rows && page.sampling.planes) Refuse("strips of separate planes of " + std::to_string(all_planes) + " bytes");
  CheckBlocks(tiff, page, file_size);
  const bool palette = page.sampling.colour == TiffColour::kPalette;
  page.layout = page.sampling.Layout(palette ? PaletteOf(tiff, page.sampling.bits) : nullptr);
  uint32_t profile_bytes = 0;
  const uint8_t* profile = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profile_bytes, &profile) == 1 && profile != nullptr) {
    page.colour_profile.assign(profile, profile + profile_bytes);
  }
  const auto orientation = FieldOr<uint16_t>(tiff, TIFFTAG_ORIENTATION, 1);
  page.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  return page;
}

// A handle on the page with the buffers its blocks decode into.
struct Decoder {
  explicit Decoder(const FileReader& file) : handle(file) {}
  TiffHandle handle;
  std::vector<std::vector<uint8_t>> planes;
  uint32_t held_block = UINT32_MAX;  // the block the planes hold, if any
};

class TiffRows : public RowSource {
 public:
  TiffRows(std::unique_ptr<FileReader> file, int32_t page) : file_(std::move(file)), page_number_(page) {
    if (file_->InOrderOnly()) {
      throw EInOutError("Cannot read file", file_->Path(),
                        "a TIFF picture is read at the offsets its directory names, which a pipe cannot give");
    }
    auto first = std::make_unique<Decoder>(*file_);
    OpenPage(first->handle, page_number_);
    page_ = Describe(first->handle, file_->Size());
    scanline_bytes_ = TIFFScanlineSize64(first->handle.get());
    idle_.push_back(std::move(first));
  }

  int32_t Width() const override { return page_.width; }
  int32_t Height() const override { return page_.height; }
  const PixelLayout& Layout() const override { return page_.layout; }
  bool AnyOrder() const override { return !page_.by_rows; }
  int64_t ReadBytes() const override {
    // A strip read a row at a time: libtiff reads its coded bytes ahead 16 rows' worth
    // at a time.
    const int64_t decoded = page_.by_rows ? 9 * scanline_bytes_ : page_.block_bytes * page_.Planes();
    // libtiff's buffer of coded bytes is at most about the decoded block's size; each
    // handle holds the offset and the byte count of every strip or tile, 64 bits each.
    const int64_t directory = int64_t{16} * page_.blocks_per_plane * page_.Planes();
    return 2 * decoded + kHandleBytes + directory;
  }
  const std::vector<uint8_t>& ColourProfile() const override { return page_.colour_profile; }
  int Orientation() const override { return page_.orientation; }

  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    std::unique_ptr<Decoder> decoder = Take();
    if (page_.by_rows) {
      ReadRows(*decoder, first, end, into, stride);
    } else {
      ReadBlocks(*decoder, first, end, into, stride);
    }
    Give(std::move(decoder));
  }

 private:
  // A handle no other thread holds: one left by an earlier Read, else a new one.
  std::unique_ptr<Decoder> Take() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<Decoder> decoder = std::move(idle_.back());
        idle_.pop_back();
        return decoder;
      }
    }
    auto decoder = std::make_unique<Decoder>(*file_);
    OpenPage(decoder->handle, page_number_);
    return decoder;
  }

  void Give(std::unique_ptr<Decoder> decoder) {
    const std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(decoder));
  }

  void Decode(Decoder& decoder, uint32_t block) {
    if (decoder.held_block == block) return;
    decoder.held_block = UINT32_MAX;
    decoder.planes.resize(static_cast<std::size_t>(page_.Planes()));
    for (int plane = 0; plane < page_.Planes(); ++plane) {
      std::vector<uint8_t>& buffer = decoder.planes[static_cast<std::size_t>(plane)];
      buffer.resize(static_cast<std::size_t>(page_.block_bytes));
      const uint32_t index = block + static_cast<uint32_t>(plane) * page_.blocks_per_plane;
      TIFF* const tiff = decoder.handle.get();
      const tmsize_t got = page_.tiled ? TIFFReadEncodedTile(tiff, index, buffer.data(), page_.block_bytes)
                                       : TIFFReadEncodedStrip(tiff, index, buffer.data(), page_.block_bytes);
      if (got < 0) decoder.handle.Fail("a strip or tile does not decode");
    }
    decoder.held_block = block;
  }

  void ReadBlocks(Decoder& decoder, int32_t first, int32_t end, uint8_t* into, std::size_t stride) {
    const std::size_t pixel_bytes = page_.layout.BytesPerPixel();
    const std::size_t block_row_bytes = static_cast<std::size_t>(page_.block_bytes / page_.block_height);
    for (uint32_t down = static_cast<uint32_t>(first) / page_.block_height;
         down < page_.blocks_down && static_cast<int64_t>(down) * page_.block_height < end; ++down) {
      const int64_t top = static_cast<int64_t>(down) * page_.block_height;
      const int32_t from = static_cast<int32_t>(std::max<int64_t>(first, top));
      const int32_t to = static_cast<int32_t>(std::min<int64_t>({end, top + page_.block_height, page_.height}));
      for (uint32_t across = 0; across < page_.blocks_across; ++across) {
        Decode(decoder, down * page_.blocks_across + across);
        const int64_t left = static_cast<int64_t>(across) * page_.block_width;
        const auto width = static_cast<int32_t>(std::min<int64_t>(page_.block_width, page_.width - left));
        for (int32_t y = from; y < to; ++y) {
          const std::size_t row_offset = static_cast<std::size_t>(y - top) * block_row_bytes;
          const uint8_t* planes[5];
          for (int plane = 0; plane < page_.Planes(); ++plane) {
            planes[plane] = decoder.planes[static_cast<std::size_t>(plane)].data() + row_offset;
          }
          ConvertTiffRow(page_.sampling, planes, width,
                         into + static_cast<std::size_t>(y - first) * stride + static_cast<std::size_t>(left) * pixel_bytes);
        }
      }
    }
  }

  void ReadRows(Decoder& decoder, int32_t first, int32_t end, uint8_t* into, std::size_t stride) {
    TIFF* const tiff = decoder.handle.get();
    decoder.planes.resize(1);
    std::vector<uint8_t>& line = decoder.planes[0];
    line.resize(static_cast<std::size_t>(scanline_bytes_));
    for (int32_t y = first; y < end; ++y) {
      if (TIFFReadScanline(tiff, line.data(), static_cast<uint32_t>(y), 0) != 1) decoder.handle.Fail("a row does not decode");
      const uint8_t* planes[1] = {line.data()};
      ConvertTiffRow(page_.sampling, planes, page_.width, into + static_cast<std::size_t>(y - first) * stride);
    }
  }

  std::unique_ptr<FileReader> file_;
  int32_t page_number_;
  TiffPage page_;
  int64_t scanline_bytes_ = 0;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Decoder>> idle_;
};

}  // namespace

bool IsTiffSignature(std::span<const uint8_t> head) {
  if (head.size() < 4) return false;
  const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
  const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
  return little || big;
}

std::unique_ptr<RowSource> OpenTiffPage(std::unique_ptr<FileReader> file, int32_t page) {
  if (page < 1) Refuse("there is no page " + std::to_string(page));
  return std::make_unique<TiffRows>(std::move(file), page);
}

std::unique_ptr<RowSource> OpenTiffRows(std::unique_ptr<FileReader> file) { return OpenTiffPage(std::move(file), 1); }

}  // namespace mosaic
