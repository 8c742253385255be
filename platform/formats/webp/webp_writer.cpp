#include "platform/formats/webp/webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/system/file_replacer.h"

namespace mosaic {

namespace {

// Chosen on the 600 tiles of 200 x 200 of the 6000 x 4000 photo of make bench, encoded
// one after the other by libwebp's lossless coder (seconds, megabytes of WebP; the
// tiles' RGB samples hold 72 MB, their PNG files at the PNG writer's settings 43.3 MB
// in 1.98 s):
//   method 4, quality 75 (libwebp's default)   11.87 s  48.2 MB
//   method 3, quality 25                         5.00 s  47.3 MB
//   method 2, quality 25                         2.47 s  47.3 MB
//   method 1, quality 25                         1.67 s  47.9 MB
//   method 1, quality 0                          1.31 s  47.9 MB   <- these
//   method 0, quality 0                          0.65 s  56.2 MB
// Method 1 at quality 0 is nine times as fast as the default and no larger; method 0
// halves the time again for files 17 % larger.
struct WebpSettings {
  int method;
  float quality;
};
constexpr WebpSettings kWebpSettings = {1, 0.0F};

[[noreturn]] void FailEncode(const std::string& reason) { throw EFCreateError("Cannot encode WebP: " + reason); }

struct PictureFree {
  void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
struct MemoryWriterClear {
  void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};
struct MuxDelete {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

// The RGB or RGBA pixels of a grey, grey-and-alpha or palette picture, `channels`
// samples a pixel, rows packed.
std::vector<uint8_t> Expanded(const PixelView& pixels, int channels) {
  const PixelLayout& layout = pixels.Layout();
  std::vector<uint8_t> rgb(static_cast<std::size_t>(pixels.width) * pixels.height * channels);
  uint8_t* out = rgb.data();
  for (int32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* row = pixels.Row(y);
    for (int32_t x = 0; x < pixels.width; ++x) {
      std::array<uint8_t, 4> rgba{};
      switch (layout.channels) {
        case PixelChannels::kGrey:
          rgba = {row[x], row[x], row[x], 255};
          break;
        case PixelChannels::kGreyAlpha:
          rgba = {row[2 * x], row[2 * x], row[2 * x], row[2 * x + 1]};
          break;
        default: {
          const Palette& palette = *layout.palette;
          const PaletteEntry entry = row[x] < palette.size() ? palette[row[x]] : PaletteEntry{};
          rgba = {entry.red, entry.green, entry.blue, entry.alpha};
        }
      }
      for (int c = 0; c < channels; ++c) *out++ = rgba[static_cast<std::size_t>(c)];
    }
  }
  return rgb;
}

// Fills `picture` with the pixels in ARGB, libwebp's own copy.
void Import(const PixelView& pixels, WebPPicture& picture) {
  const PixelLayout& layout = pixels.Layout();
  const int stride = static_cast<int>(pixels.stride);
  int done = 0;
  switch (layout.channels) {
    case PixelChannels::kBgr:
      done = WebPPictureImportBGR(&picture, pixels.top_left, stride);
      break;
    case PixelChannels::kRgb:
      done = WebPPictureImportRGB(&picture, pixels.top_left, stride);
      break;
    case PixelChannels::kRgba:
      done = WebPPictureImportRGBA(&picture, pixels.top_left, stride);
      break;
    default: {
      const int channels = layout.HasAlpha() ? 4 : 3;
      const std::vector<uint8_t> rgb = Expanded(pixels, channels);
      done = channels == 4 ? WebPPictureImportRGBA(&picture, rgb.data(), pixels.width * 4)
                           : WebPPictureImportRGB(&picture, rgb.data(), pixels.width * 3);
    }
  }
  if (done == 0) FailEncode("out of memory");
}

std::string EncodingErrorText(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "a side is over 16383 pixels";
    default:
      return "libwebp failed (error " + std::to_string(static_cast<int>(error)) + ")";
  }
}

// The file with the profile in its ICCP chunk (WebP's extended container).
void EmitWithProfile(const WebPMemoryWriter& encoded, const std::vector<uint8_t>& profile,
                     const std::function<void(std::span<const uint8_t>)>& sink) {
  const std::unique_ptr<WebPMux, MuxDelete> mux(WebPMuxNew());
  if (mux == nullptr) FailEncode("out of memory");
  const WebPData image{encoded.mem, encoded.size};
  const WebPData icc{profile.data(), profile.size()};
  WebPData assembled{};
  if (WebPMuxSetImage(mux.get(), &image, 0) != WEBP_MUX_OK || WebPMuxSetChunk(mux.get(), "ICCP", &icc, 0) != WEBP_MUX_OK ||
      WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
    FailEncode("the colour profile could not be added");
  }
  const std::unique_ptr<const uint8_t, void (*)(const uint8_t*)> owned(
      assembled.bytes, [](const uint8_t* bytes) { WebPFree(const_cast<uint8_t*>(bytes)); });
  sink({assembled.bytes, assembled.size});
}

}  // namespace

bool WebpHolds(const PixelLayout& layout) { return layout.bits == 8; }

void EmitWebp(const PixelView& pixels, const std::function<void(std::span<const uint8_t>)>& sink) {
  if (!WebpHolds(pixels.Layout())) FailEncode("WebP holds 8 bits a sample, not 16");
  WebPConfig config;
  if (WebPConfigInit(&config) == 0) FailEncode("libwebp does not match its headers");
  config.lossless = 1;
  config.exact = 1;
  config.method = kWebpSettings.method;
  config.quality = kWebpSettings.quality;
  WebPPicture picture;
  if (WebPPictureInit(&picture) == 0) FailEncode("libwebp does not match its headers");
  const std::unique_ptr<WebPPicture, PictureFree> owned_picture(&picture);
  picture.use_argb = 1;
  picture.width = pixels.width;
  picture.height = pixels.height;
  if (pixels.width < 1 || pixels.height < 1 || pixels.width > WEBP_MAX_DIMENSION || pixels.height > WEBP_MAX_DIMENSION) {
    FailEncode(EncodingErrorText(VP8_ENC_ERROR_BAD_DIMENSION));
  }
  Import(pixels, picture);
  WebPMemoryWriter encoded;
  WebPMemoryWriterInit(&encoded);
  const std::unique_ptr<WebPMemoryWriter, MemoryWriterClear> owned_encoded(&encoded);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &encoded;
  if (WebPEncode(&config, &picture) == 0) FailEncode(EncodingErrorText(picture.error_code));
  if (pixels.colour_profile != nullptr && !pixels.colour_profile->empty()) {
    EmitWithProfile(encoded, *pixels.colour_profile, sink);
    return;
  }
  sink({encoded.mem, encoded.size});
}

void WriteWebpFile(const PixelView& pixels, const std::string& path) {
  FileReplacer file(path, pixels.RowBytes() * static_cast<std::size_t>(pixels.height) / 2);
  EmitWebp(pixels, [&](std::span<const uint8_t> bytes) { file.Write(bytes); });
  file.Commit();
}

}  // namespace mosaic
