/*
 * Decodes a WebP picture held whole in memory and hands out its rows. OpenWebpRows takes the
 * file's bytes, checks their header and builds a WebpRows, whose constructor collects orientation
 * and colour profile through a demuxer. The pixels come later, from Decode, which either fills a
 * block of its own for a still picture or lets libwebp's animation decoder compose the first
 * frame. The demuxer and the decoders read straight from the bytes in file_, so these must stay in
 * place as long as the object is in use.
 */
#include "platform/formats/webp/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/exif/exif_orientation.h"
#include "platform/formats/whole_picture_rows.h"
#include "platform/memory/large_block.h"
#include "platform/system/file_reader.h"
#include "platform/system/files.h"

namespace mosaic {

namespace {

[[noreturn]] void FailWebp(const std::string& reason) { throw EInvalidGraphic("Cannot decode WebP: " + reason); }

// There is no default case, so a compiler can point out a status that is not handled;
// VP8_STATUS_OK leaves the switch and shares the fallback text.
std::string StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "the bitstream is damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "a feature of the file is not supported";
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_USER_ABORT:
      return "decoding was interrupted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the file is truncated";
    case VP8_STATUS_OK:
      break;
  }
  return "unknown error";
}

// These deleters let unique_ptr release libwebp's C objects on every way out, exceptions included.
struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Finds the first chunk of that name, or gives an empty span. The span points into the file's
// bytes, not into the demuxer, so it outlives the demuxer but not the file's block.
std::span<const uint8_t> ChunkOf(const WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &chunk) == 0) return {};
  std::span<const uint8_t> bytes(chunk.chunk.bytes, chunk.chunk.size);
  WebPDemuxReleaseChunkIterator(&chunk);  // frees nothing the bytes lie in
  return bytes;
}

PixelLayout LayoutOf(const WebPBitstreamFeatures& features) {
  // An animation counts as RGBA even without alpha, because libwebp's animation decoder produces
  // only four-channel canvases.
  return {features.has_alpha != 0 || features.has_animation != 0 ? PixelChannels::kRgba : PixelChannels::kRgb, 8, {}};
}

// What a decode holds: the pixels and the file; an animation's decoder also keeps the
// canvas of the frame before and the frame it decodes, each as large as the canvas.
int64_t HeldBytesOf(const WebPBitstreamFeatures& features, std::size_t file_bytes) {
  // Widened to 64 bits before multiplying, so a large canvas does not overflow int. A 1000 x 500
  // still in RGB takes 1,500,000 bytes; an animation of that size takes 3 * 2,000,000, each plus
  // the file.
  const int64_t pixels = int64_t{features.width} * features.height * (LayoutOf(features).SampleCount());
  return (features.has_animation != 0 ? 3 * pixels : pixels) + static_cast<int64_t>(file_bytes);
}

WebPBitstreamFeatures FeaturesOf(std::span<const uint8_t> bytes) {
  // libwebp takes no bytes at all for a wrong parameter.
  if (bytes.empty()) FailWebp(StatusText(VP8_STATUS_NOT_ENOUGH_DATA));
  WebPBitstreamFeatures features;
  // Parses only the headers, so damage further into the file shows up in Decode instead.
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) FailWebp(StatusText(status));
  return features;
}

class WebpRows : public WholePictureRows {
 public:
  // The base class is initialised before file_, so file.size is read before `file` is moved from.
  // ReadMetadata needs file_ and therefore waits for the body.
  WebpRows(FileContents file, const WebPBitstreamFeatures& features)
      : WholePictureRows("WebP", features.width, features.height, LayoutOf(features),
                         HeldBytesOf(features, file.size)),
        file_(std::move(file)),
        animated_(features.has_animation != 0) {
    ReadMetadata();
  }

 private:
  // Borrows the bytes of file_; the result owns nothing and must not be freed.
  WebPData Data() const { return {file_.block.get(), file_.size}; }

  // A simple file (one VP8 or VP8L chunk) has no metadata; a damaged container gives
  // none, and the decode then says what is wrong.
  void ReadMetadata() {
    const WebPData data = Data();
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    if (demux == nullptr) return;
    const uint32_t flags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
    if ((flags & EXIF_FLAG) != 0) SetOrientation(ExifOrientation(ChunkOf(demux.get(), "EXIF")));
    if ((flags & ICCP_FLAG) != 0) {
      const std::span<const uint8_t> profile = ChunkOf(demux.get(), "ICCP");
      SetColourProfile({profile.begin(), profile.end()});
    }
  }

  DecodedRows Decode() override { return animated_ ? DecodeFirstFrame() : DecodeStill(); }

  DecodedRows DecodeStill() {
    // Rows are packed without padding: 1000 RGB pixels make a stride of 3000 bytes.
    const std::size_t stride = static_cast<std::size_t>(Width()) * Layout().BytesPerPixel();
    const std::size_t bytes = stride * static_cast<std::size_t>(Height());
    pixels_ = AllocateLargeBlock(bytes, false);
    if (pixels_ == nullptr) FailWebp("out of memory");
    WebPDecoderConfig config;
    // Resets the whole config as well as checking the library version, so it has to come before
    // the settings below.
    if (WebPInitDecoderConfig(&config) == 0) FailWebp("libwebp does not match its headers");
    config.output.colorspace = Layout().channels == PixelChannels::kRgba ? MODE_RGBA : MODE_RGB;
    // Makes libwebp write into pixels_ rather than allocate a buffer; it checks `size` against the
    // stride and height before decoding.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels_.get();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = bytes;
    const VP8StatusCode status = WebPDecode(file_.block.get(), file_.size, &config);
    WebPFreeDecBuffer(&config.output);  // external memory: frees nothing of ours
    if (status != VP8_STATUS_OK) FailWebp(StatusText(status));
    return {pixels_.get(), stride};
  }

  // The animation's decoder composes the frame on its canvas and owns that canvas.
  DecodedRows DecodeFirstFrame() {
    WebPAnimDecoderOptions options;
    if (WebPAnimDecoderOptionsInit(&options) == 0) FailWebp("libwebp does not match its headers");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data = Data();
    // The decoder keeps pointing at the file's bytes after this call, though the local `data`
    // struct itself may go.
    animation_.reset(WebPAnimDecoderNew(&data, &options));
    if (animation_ == nullptr) FailWebp("the animation is damaged");
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The canvas stays valid only until the decoder advances or is deleted, which is why
    // animation_ is a member and not a local. The timestamp is required by the call but not used.
    if (WebPAnimDecoderGetNext(animation_.get(), &canvas, &timestamp) == 0) FailWebp("its first frame is damaged");
    return {canvas, static_cast<std::size_t>(Width()) * 4};
  }

  FileContents file_;
  bool animated_;
  LargeBlock pixels_;
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> animation_;
};

}  // namespace

bool SniffWebp(std::span<const uint8_t> head) {
  // The size test comes first so that a shorter head is never read past its end. Bytes 4 to 7, the
  // RIFF length, are not checked.
  return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

std::unique_ptr<RowSource> OpenWebpRows(std::unique_ptr<FileReader> file) {
  FileContents contents = file->TakeWhole();
  // Read before `contents` is moved; the features are plain values and do not point into it. A bad
  // header throws here, before any WebpRows exists.
  const WebPBitstreamFeatures features = FeaturesOf(contents.Bytes());
  return std::make_unique<WebpRows>(std::move(contents), features);
}

}  // namespace mosaic
