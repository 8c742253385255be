/*
 * Turns sample pictures into complete WebP, GIF, HEIF or AVIF files held in byte vectors by
 * calling the codec libraries directly. A picture from PatternPicture goes to an encoder as
 * interleaved samples, and the metadata blocks built here can be handed on to WebpWithChunks, or
 * the ICC one to EncodeHeif. WebP results arrive in memory the library allocated and are copied
 * out, while giflib and libheif append to a vector through a write callback. A library call
 * checked by Require or RequireHeif throws std::runtime_error when it fails.
 */
#include "support/library_encoders.h"

#include <gif_lib.h>
#include <libheif/heif.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace mosaic {

namespace {

// Narrows each 16-bit sample to its low byte, which keeps the value only for pictures of 8 bits.
std::vector<uint8_t> Bytes8(const SamplePicture& picture) { return {picture.samples.begin(), picture.samples.end()}; }

// Takes over a buffer libwebp allocated: the bytes are copied and the buffer is released with
// WebPFree, so the caller must not use the pointer afterwards.
std::vector<uint8_t> Owned(uint8_t* bytes, std::size_t size) {
  std::vector<uint8_t> copy(bytes, bytes + size);
  WebPFree(bytes);
  return copy;
}

void Require(bool done, const char* what) {
  if (!done) throw std::runtime_error(std::string("test encoder failed: ") + what);
}

}  // namespace

// Red ramps across the columns and green down the rows, while blue follows the diagonal and
// repeats after 256 steps. The noise comes from a hash of the position, not a random generator, so
// the same arguments give the same picture in each run.
SamplePicture PatternPicture(int32_t width, int32_t height, int channels, int bits) {
  SamplePicture picture{width, height, channels, bits, {}};
  const uint32_t top = (1u << bits) - 1;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The casts to unsigned make the multiplications wrap around, where signed ones would
      // overflow.
      const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
      // Stretches the 0 to 255 ramps to the sample depth: 1 at 8 bits, 1023 / 255 = 4 at 10 bits
      // and 16 at 12 bits.
      const uint32_t scale = top / 255;
      // The divisor is at least 1, so a picture one pixel wide gets a ramp of 0 instead of a
      // division by zero.
      picture.samples.push_back(static_cast<uint16_t>(((x * 255) / std::max(width - 1, 1)) * scale + hash % 7));
      picture.samples.push_back(static_cast<uint16_t>(((y * 255) / std::max(height - 1, 1)) * scale));
      picture.samples.push_back(static_cast<uint16_t>(std::min<uint32_t>(top, ((x + y) % 256) * scale + hash % 3)));
      // 37 is odd, so 256 neighbouring columns of a row pass through all 256 steps of alpha before
      // any repeats.
      if (channels == 4) picture.samples.push_back(static_cast<uint16_t>(((x * 37 + y * 11) % 256) * scale));
    }
  }
  // Noise can lift the end of a ramp past the top value: at 8 bits 255 + 6 = 261 is cut back to
  // 255, and at 10 bits 1020 + 6 = 1026 to 1023.
  for (uint16_t& sample : picture.samples) sample = static_cast<uint16_t>(std::min<uint32_t>(sample, top));
  return picture;
}

// The picture must have 8-bit samples, since the stride counts one byte a sample. With four
// channels the RGBA functions are used, otherwise the RGB ones.
std::vector<uint8_t> EncodeWebp(const SamplePicture& picture, bool lossless) {
  const std::vector<uint8_t> rgb = Bytes8(picture);
  const int stride = picture.width * picture.channels;
  uint8_t* out = nullptr;
  std::size_t size = 0;
  if (picture.channels == 4) {
    size = lossless ? WebPEncodeLosslessRGBA(rgb.data(), picture.width, picture.height, stride, &out)
                    : WebPEncodeRGBA(rgb.data(), picture.width, picture.height, stride, 80, &out);
  } else {
    size = lossless ? WebPEncodeLosslessRGB(rgb.data(), picture.width, picture.height, stride, &out)
                    : WebPEncodeRGB(rgb.data(), picture.width, picture.height, stride, 80, &out);
  }
  // These libwebp functions report failure as a size of 0.
  Require(size != 0, "WebPEncode");
  return Owned(out, size);
}

std::vector<uint8_t> WebpWithChunks(const std::vector<uint8_t>& webp, const std::vector<uint8_t>& exif,
                                    const std::vector<uint8_t>& icc) {
  WebPMux* mux = WebPMuxNew();
  const WebPData image{webp.data(), webp.size()};
  const WebPData exif_data{exif.data(), exif.size()};
  const WebPData icc_data{icc.data(), icc.size()};
  // The last argument of 1 makes the mux keep its own copy of the data, here and for the chunks
  // below.
  Require(WebPMuxSetImage(mux, &image, 1) == WEBP_MUX_OK, "WebPMuxSetImage");
  if (!exif.empty()) Require(WebPMuxSetChunk(mux, "EXIF", &exif_data, 1) == WEBP_MUX_OK, "EXIF");
  if (!icc.empty()) Require(WebPMuxSetChunk(mux, "ICCP", &icc_data, 1) == WEBP_MUX_OK, "ICCP");
  WebPData assembled{};
  Require(WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK, "WebPMuxAssemble");
  // The assembled file is a separate allocation, so it outlives the mux and is released by Owned.
  WebPMuxDelete(mux);
  return Owned(const_cast<uint8_t*>(assembled.bytes), assembled.size);
}

// The canvas takes its size from the first frame, so the list must not be empty. Frames are placed
// 100 ms apart and must have four channels, as the import below steps width * 4 bytes a row.
std::vector<uint8_t> AnimatedWebp(const std::vector<SamplePicture>& frames) {
  WebPAnimEncoderOptions options;
  Require(WebPAnimEncoderOptionsInit(&options) != 0, "WebPAnimEncoderOptionsInit");
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(frames[0].width, frames[0].height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (const SamplePicture& frame : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    // Set before the import, so that the pixels are stored as ARGB, the form lossless coding works
    // on, rather than converted to YUV.
    picture.use_argb = 1;
    picture.width = frame.width;
    picture.height = frame.height;
    const std::vector<uint8_t> rgba = Bytes8(frame);
    Require(WebPPictureImportRGBA(&picture, rgba.data(), frame.width * 4) != 0, "import");
    Require(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config) != 0, "WebPAnimEncoderAdd");
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  // A null frame ends the animation and its timestamp fixes how long the last frame lasts: with
  // two frames at 0 and 100, the end at 200 gives the second one 100 ms.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData assembled{};
  Require(WebPAnimEncoderAssemble(encoder, &assembled) != 0, "WebPAnimEncoderAssemble");
  WebPAnimEncoderDelete(encoder);
  return Owned(const_cast<uint8_t*>(assembled.bytes), assembled.size);
}

// The directory offset of 8 is counted from the "II" and not from the prefix. The orientation
// fills the first two bytes of a four-byte value field, and the last four zeros say that no
// further directory follows.
std::vector<uint8_t> ExifWithOrientation(int orientation) {
  // "Exif\0\0", a little-endian TIFF header, one IFD of one entry: 0x0112, SHORT, 1.
  return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
          static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
}

namespace {

// Appends to the vector that EncodeGif gave to EGifOpen as user data. Returning the full length
// tells giflib that the write succeeded.
int WriteToVector(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + length);
  return length;
}

// giflib copies the entries, so the local vector may go, and the caller frees the map. The number
// of colours must be a power of two, otherwise giflib returns null.
ColorMapObject* MapOf(const std::vector<std::array<uint8_t, 3>>& colours) {
  std::vector<GifColorType> entries;
  for (const auto& c : colours) entries.push_back({c[0], c[1], c[2]});
  return GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
}

// The graphics control extension has to come before the image descriptor it applies to, so a
// transparent index is written first. Without a local table the descriptor gets a null map and the
// frame relies on the global one.
void PutFrame(GifFileType* gif, const GifFrame& frame, bool local_table) {
  if (frame.transparent >= 0) {
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, frame.transparent};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    Require(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK, "GCE");
  }
  ColorMapObject* map = local_table ? MapOf(frame.colours) : nullptr;
  Require(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, map) == GIF_OK,
          "EGifPutImageDesc");
  GifFreeMapObject(map);
  std::vector<int32_t> order;
  if (frame.interlaced) {
    // Each pair is the first row and the step of one interlace pass. A frame 10 rows high is
    // written as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9; giflib stores lines in the order
    // they are given.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
      for (int32_t y = start; y < frame.height; y += step) order.push_back(y);
    }
  } else {
    for (int32_t y = 0; y < frame.height; ++y) order.push_back(y);
  }
  for (const int32_t y : order) {
    // The row is copied because EGifPutLine takes a pointer to non-const pixels and the frame is
    // const.
    std::vector<GifPixelType> line(frame.indices.begin() + static_cast<std::ptrdiff_t>(y) * frame.width,
                                   frame.indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * frame.width);
    Require(EGifPutLine(gif, line.data(), frame.width) == GIF_OK, "EGifPutLine");
  }
}

}  // namespace

std::vector<uint8_t> EncodeGif(int32_t screen_width, int32_t screen_height, const std::vector<GifFrame>& frames,
                               bool global_table) {
  std::vector<uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, WriteToVector, &error);
  Require(gif != nullptr, "EGifOpen");
  // Selects GIF89a, the version that has extension blocks; it must be set before the screen
  // descriptor, which writes the file's header.
  EGifSetGifVersion(gif, true);
  // The global table is made from the first frame's colours alone, so later frames' indices are
  // then read against those, whatever colours they carry.
  ColorMapObject* global = global_table ? MapOf(frames[0].colours) : nullptr;
  Require(EGifPutScreenDesc(gif, screen_width, screen_height, 8, 0, global) == GIF_OK, "EGifPutScreenDesc");
  GifFreeMapObject(global);
  for (const GifFrame& frame : frames) PutFrame(gif, frame, !global_table);
  // Closing writes the trailer, so the vector holds a whole file only after this call.
  Require(EGifCloseFile(gif, &error) == GIF_OK, "EGifCloseFile");
  return bytes;
}

namespace {

heif_compression_format FormatOf(HeifCodec codec) {
  return codec == HeifCodec::kHevc ? heif_compression_HEVC : heif_compression_AV1;
}

void RequireHeif(const heif_error& error) {
  if (error.code != heif_error_Ok) throw std::runtime_error(std::string("test HEIF encoder failed: ") + error.message);
}

heif_error WriteHeif(heif_context*, const void* data, size_t size, void* userdata) {
  auto* out = static_cast<std::vector<uint8_t>*>(userdata);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

}  // namespace

// Room for one descriptor is enough, as only whether the count is above zero matters.
bool HasHeifEncoder(HeifCodec codec) {
  const heif_encoder_descriptor* found[1];
  return heif_context_get_encoder_descriptors(nullptr, FormatOf(codec), nullptr, found, 1) > 0;
}

// Throws when libheif has no encoder for the codec, so a test can ask HasHeifEncoder first. The
// pixels are stored as given; the orientation is only recorded for readers to apply.
std::vector<uint8_t> EncodeHeif(const SamplePicture& picture, HeifCodec codec, int orientation,
                                const std::vector<uint8_t>& icc) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  RequireHeif(heif_context_get_encoder_for_format(context, FormatOf(codec), &encoder));
  heif_encoder_set_lossy_quality(encoder, 95);
  const bool alpha = picture.channels == 4;
  const bool deep = picture.bits > 8;
  const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  heif_image* image = nullptr;
  RequireHeif(heif_image_create(picture.width, picture.height, heif_colorspace_RGB, chroma, &image));
  RequireHeif(heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, picture.bits));
  // The plane's stride is in bytes and may exceed the row's own size, so rows are addressed
  // through it.
  int stride = 0;
  uint8_t* rows = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  const std::size_t row_samples = static_cast<std::size_t>(picture.width) * picture.channels;
  for (int32_t y = 0; y < picture.height; ++y) {
    for (std::size_t i = 0; i < row_samples; ++i) {
      const uint16_t v = picture.samples[static_cast<std::size_t>(y) * row_samples + i];
      uint8_t* at = rows + static_cast<std::size_t>(stride) * y;
      if (deep) {
        // Low byte first, to match the little-endian chroma chosen above: 1023 is stored as 0xFF,
        // 0x03.
        at[2 * i] = static_cast<uint8_t>(v & 0xFF);
        at[2 * i + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        at[i] = static_cast<uint8_t>(v);
      }
    }
  }
  if (!icc.empty()) RequireHeif(heif_image_set_raw_color_profile(image, "prof", icc.data(), icc.size()));
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(orientation);
  RequireHeif(heif_context_encode_image(context, image, encoder, options, nullptr));
  heif_encoding_options_free(options);
  heif_image_release(image);
  heif_encoder_release(encoder);
  std::vector<uint8_t> bytes;
  heif_writer writer{1, WriteHeif};
  // The context keeps the encoded picture, which is why the image and encoder could be released
  // already; this call passes the file to WriteHeif, with the vector as its user data.
  RequireHeif(heif_context_write(context, &writer, &bytes));
  heif_context_free(context);
  return bytes;
}

// 132 bytes are the 128-byte header and a tag count of zero. The size is stored big-endian, as 0,
// 0, 0, 132.
std::vector<uint8_t> SampleIccProfile() {
  std::vector<uint8_t> profile(132, 0);
  const uint32_t size = static_cast<uint32_t>(profile.size());
  profile[0] = static_cast<uint8_t>(size >> 24);
  profile[1] = static_cast<uint8_t>(size >> 16);
  profile[2] = static_cast<uint8_t>(size >> 8);
  profile[3] = static_cast<uint8_t>(size);
  std::memcpy(profile.data() + 12, "mntrRGB XYZ ", 12);
  std::memcpy(profile.data() + 36, "acsp", 4);
  // Fills the end of the header with changing bytes, starting at 700 modulo 256 = 188, so a copy
  // that loses or shifts them differs from the original.
  for (std::size_t i = 100; i < 128; ++i) profile[i] = static_cast<uint8_t>(i * 7);
  return profile;
}

}  // namespace mosaic
