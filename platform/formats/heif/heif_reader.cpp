#include "platform/formats/heif/heif_reader.h"

#include <libheif/heif.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/heif/heif_library.h"
#include "platform/formats/heif/heif_stored_image.h"
#include "platform/formats/whole_picture_rows.h"
#include "platform/system/file_reader.h"
#include "platform/system/files.h"

namespace mosaic {

namespace {

[[noreturn]] void FailHeif(const std::string& reason) { throw EInvalidGraphic("Cannot decode HEIF: " + reason); }

void Check(const heif_error& error) {
  if (error.code != heif_error_Ok) FailHeif(error.message != nullptr ? error.message : "unknown error");
}

struct ContextDeleter {
  void operator()(heif_context* context) const { Heif().context_free(context); }
};
struct HandleDeleter {
  void operator()(const heif_image_handle* handle) const { Heif().image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(const heif_image* image) const { Heif().image_release(image); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* options) const { Heif().decoding_options_free(options); }
};

// The brands among the first bytes of an "ftyp" box: the major one, then compatible
// ones as far as the bytes reach.
std::vector<std::string_view> BrandsOf(std::span<const uint8_t> head) {
  if (head.size() < 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return {};
  const auto brand = [&](std::size_t at) { return std::string_view(reinterpret_cast<const char*>(head.data()) + at, 4); };
  std::vector<std::string_view> brands{brand(8)};
  for (std::size_t at = 16; at + 4 <= head.size(); at += 4) brands.push_back(brand(at));
  return brands;
}

bool Among(std::string_view brand, std::span<const std::string_view> names) {
  for (const std::string_view name : names) {
    if (brand == name) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 6> kHeifBrands = {"heic", "heix", "hevc", "hevx", "heim", "heis"};
constexpr std::array<std::string_view, 2> kAvifBrands = {"avif", "avis"};
constexpr std::array<std::string_view, 2> kGeneralBrands = {"mif1", "msf1"};

bool NamesAvif(const std::vector<std::string_view>& brands) {
  for (const std::string_view brand : brands) {
    if (Among(brand, kAvifBrands)) return true;
  }
  return false;
}

PixelLayout LayoutOf(const heif_image_handle* handle, int bits) {
  const bool alpha = Heif().image_handle_has_alpha_channel(handle) != 0;
  return {alpha ? PixelChannels::kRgba : PixelChannels::kRgb, static_cast<uint8_t>(bits > 8 ? 16 : 8), {}};
}

// What the decode holds beside the file: libheif's decoded planes (at most three
// samples a pixel and an alpha plane, at the depth of the image) and the interleaved
// picture it converts them to.
int64_t HeldBytesOf(int32_t width, int32_t height, const PixelLayout& layout, std::size_t file_bytes) {
  const int64_t pixels = int64_t{width} * height;
  const int64_t sample_bytes = layout.bits / 8;
  return pixels * 4 * sample_bytes + pixels * static_cast<int64_t>(layout.BytesPerPixel()) +
         static_cast<int64_t>(file_bytes);
}

class HeifRows : public WholePictureRows {
 public:
  struct Parts {
    FileContents file;
    std::unique_ptr<heif_context, ContextDeleter> context;
    std::unique_ptr<const heif_image_handle, HandleDeleter> handle;
    int32_t width = 0;
    int32_t height = 0;
    int bits = 8;
    int orientation = 1;
    bool as_shown = false;  // decoded with libheif's transformations
    PixelLayout layout;
  };

  explicit HeifRows(Parts parts)
      : WholePictureRows("HEIF", parts.width, parts.height, parts.layout,
                         HeldBytesOf(parts.width, parts.height, parts.layout, parts.file.size)),
        parts_(std::move(parts)) {
    SetOrientation(parts_.orientation);
    SetColourProfile(ProfileOf(parts_.handle.get()));
  }

 private:
  static std::vector<uint8_t> ProfileOf(const heif_image_handle* handle) {
    const heif_color_profile_type type = Heif().image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
    std::vector<uint8_t> profile(Heif().image_handle_get_raw_color_profile_size(handle));
    Check(Heif().image_handle_get_raw_color_profile(handle, profile.data()));
    return profile;
  }

  heif_chroma Chroma() const {
    const bool alpha = Layout().channels == PixelChannels::kRgba;
    if (Layout().bits == 8) return alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    // 16-bit samples in the machine's own byte order.
    if constexpr (std::endian::native == std::endian::little) {
      return alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
    } else {
      return alpha ? heif_chroma_interleaved_RRGGBBAA_BE : heif_chroma_interleaved_RRGGBB_BE;
    }
  }

  DecodedRows Decode() override {
    const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(Heif().decoding_options_alloc());
    if (options == nullptr) FailHeif("out of memory");
    options->ignore_transformations = parts_.as_shown ? 0 : 1;
    heif_image* decoded = nullptr;
    const heif_error error = Heif().decode_image(parts_.handle.get(), &decoded, heif_colorspace_RGB, Chroma(), options.get());
    image_.reset(decoded);
    Check(error);
    if (Heif().image_get_width(decoded, heif_channel_interleaved) != Width() ||
        Heif().image_get_height(decoded, heif_channel_interleaved) != Height()) {
      FailHeif("the decoded image is not of the size its header gives");
    }
    int stride = 0;
    uint8_t* rows = Heif().image_get_plane(decoded, heif_channel_interleaved, &stride);
    if (rows == nullptr) FailHeif("the decoded image has no pixels");
    if (parts_.bits > 8 && parts_.bits < 16) ScaleTo16Bits(rows, static_cast<std::size_t>(stride));
    return {rows, static_cast<std::size_t>(stride)};
  }

  void ScaleTo16Bits(uint8_t* rows, std::size_t stride) const {
    const int up = 16 - parts_.bits;
    const int down = 2 * parts_.bits - 16;
    const std::size_t samples = static_cast<std::size_t>(Width()) * static_cast<std::size_t>(Layout().SampleCount());
    for (int32_t y = 0; y < Height(); ++y) {
      auto* row = reinterpret_cast<uint16_t*>(rows + stride * static_cast<std::size_t>(y));
      for (std::size_t i = 0; i < samples; ++i) {
        const uint16_t v = row[i];
        row[i] = static_cast<uint16_t>(v << up | v >> down);
      }
    }
  }

  Parts parts_;
  std::unique_ptr<const heif_image, ImageDeleter> image_;
};

}  // namespace

bool SniffHeif(std::span<const uint8_t> head) {
  const std::vector<std::string_view> brands = BrandsOf(head);
  if (brands.empty()) return false;
  return Among(brands[0], kHeifBrands) || (Among(brands[0], kGeneralBrands) && !NamesAvif(brands));
}

bool SniffAvif(std::span<const uint8_t> head) {
  const std::vector<std::string_view> brands = BrandsOf(head);
  if (brands.empty()) return false;
  return Among(brands[0], kAvifBrands) || (Among(brands[0], kGeneralBrands) && NamesAvif(brands));
}

std::unique_ptr<RowSource> OpenHeifRows(std::unique_ptr<FileReader> file) {
  HeifRows::Parts parts;
  parts.file = file->TakeWhole();
  parts.context.reset(Heif().context_alloc());
  if (parts.context == nullptr) FailHeif("out of memory");
  // Tiles of a grid decoded on the calling thread: libheif's own threads could fail to
  // start, which it does not survive.
  Heif().context_set_max_decoding_threads(parts.context.get(), 0);
  Check(Heif().context_read_from_memory_without_copy(parts.context.get(), parts.file.block.get(), parts.file.size,
                                                   nullptr));
  heif_image_handle* handle = nullptr;
  Check(Heif().context_get_primary_image_handle(parts.context.get(), &handle));
  parts.handle.reset(handle);
  // The handle's size is the picture's once turned (its "ispe" size too, in files
  // libheif writes): the stored size is that, turned back. A cropped picture is read
  // as libheif shows it, cropped and turned: its stored pixels past the crop are no
  // part of the picture. So is a turned picture with alpha: libheif 1.15 fails to join
  // the alpha of such a picture to its colours unless it turns both ("Unsupported
  // color conversion").
  const HeifStoredImage stored = ReadHeifStoredImage(parts.file.Bytes());
  const bool alpha = Heif().image_handle_has_alpha_channel(handle) != 0;
  parts.as_shown = stored.cropped || (alpha && stored.orientation != 1);
  parts.orientation = parts.as_shown ? 1 : stored.orientation;
  const bool turned = parts.orientation >= 5;
  parts.width = turned ? Heif().image_handle_get_height(handle) : Heif().image_handle_get_width(handle);
  parts.height = turned ? Heif().image_handle_get_width(handle) : Heif().image_handle_get_height(handle);
  parts.bits = Heif().image_handle_get_luma_bits_per_pixel(handle);
  if (parts.bits < 1 || parts.bits > 16) FailHeif("the image has " + std::to_string(parts.bits) + " bits a sample");
  parts.layout = LayoutOf(handle, parts.bits);
  return std::make_unique<HeifRows>(std::move(parts));
}

}  // namespace mosaic
