#include "platform/formats/jpeg/jpeg_decoder.h"

// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

// jerror.h after jpeglib.h, whose configuration decides which messages exist.
#include <jpeglib.h>
#include <jerror.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/base/rounding.h"
#include "platform/base/size_text.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/memory/available_memory.h"

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours jumps
// back to the setjmp of the small function that called into libjpeg; those functions
// hold no object with a destructor, so the jump skips no clean-up. The decoder object
// around them destroys the libjpeg state on every path.

namespace mosaic {

namespace {

// A real progressive picture has about ten scans; each scan is a pass over the whole
// coefficient buffer, so a small file of thousands of scans could keep the decoder busy
// for minutes.
constexpr int kMaxScans = 500;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 64];
};

ErrorManager& ErrorsOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorManager*>(cinfo->err); }

[[noreturn]] void ExitWithMessage(j_common_ptr cinfo) {
  ErrorManager& errors = ErrorsOf(cinfo);
  (*cinfo->err->format_message)(cinfo, errors.message);
  std::longjmp(errors.jump, 1);
}

// Warnings that mean the picture data is damaged or cut short. The remaining warnings
// (an unknown JFIF revision or Adobe transform code, a bad ICC marker) concern metadata
// only, and the pixels still decode as written.
bool IsDamageWarning(int code) {
  switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_TOO_MUCH_DATA:
      return true;
    default:
      return false;
  }
}

// Level -1 is a warning; libjpeg would otherwise patch over the damage and go on. Trace
// messages (levels 0 and up) are dropped: nothing is printed.
void EmitMessage(j_common_ptr cinfo, int msg_level) {
  if (msg_level < 0 && IsDamageWarning(cinfo->err->msg_code)) ExitWithMessage(cinfo);
}

// Called between input steps; a file with more scans than any real picture is refused.
void LimitScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
  if (scan > kMaxScans) {
    ErrorManager& errors = ErrorsOf(cinfo);
    std::snprintf(errors.message, sizeof errors.message, "Too many scans (more than %d)", kMaxScans);
    std::longjmp(errors.jump, 1);
  }
}

// The libjpeg decompressor and its hooks, destroyed on every path.
class Decoder {
 public:
  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() { jpeg_destroy_decompress(&cinfo); }

  // Zeroed, so that destroying a decompressor whose creation failed frees nothing.
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  jpeg_progress_mgr progress{};
};

// Each function below returns false after a libjpeg error, its message in
// decoder.errors.message.

bool Create(Decoder& decoder) {
  decoder.cinfo.err = jpeg_std_error(&decoder.errors.pub);
  decoder.errors.pub.error_exit = ExitWithMessage;
  decoder.errors.pub.emit_message = EmitMessage;
  decoder.progress.progress_monitor = LimitScans;
  if (setjmp(decoder.errors.jump) != 0) return false;
  jpeg_create_decompress(&decoder.cinfo);
  decoder.cinfo.progress = &decoder.progress;
  // Working memory beyond this would need a backing store, which libjpeg-turbo lacks,
  // so a larger request fails instead of exhausting the machine.
  decoder.cinfo.mem->max_memory_to_use = static_cast<long>(kMaxPictureBytes);
  return true;
}

bool ReadHeader(Decoder& decoder, std::span<const uint8_t> file) {
  j_decompress_ptr cinfo = &decoder.cinfo;
  if (setjmp(decoder.errors.jump) != 0) return false;
  jpeg_mem_src(cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(cinfo, TRUE);
  // libjpeg turns CMYK into no other colour space; ours converts it row by row.
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  return true;
}

// Inverted (Adobe) CMYK, as Photoshop writes it and libjpeg passes it on: 255 is no
// ink. The same rounding as djpeg: round(c * k / 255), exact in integers because
// 2 * c * k + 255 is odd and so never a tie.
uint8_t InkToLight(unsigned ink, unsigned black) { return static_cast<uint8_t>((2 * ink * black + 255) / 510); }

void CmykRowToBgr(const JSAMPLE* cmyk, uint8_t* bgr, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    bgr[0] = InkToLight(cmyk[2], cmyk[3]);
    bgr[1] = InkToLight(cmyk[1], cmyk[3]);
    bgr[2] = InkToLight(cmyk[0], cmyk[3]);
  }
}

bool ReadPixels(Decoder& decoder, PixelBuffer* pixels) {
  j_decompress_ptr cinfo = &decoder.cinfo;
  if (setjmp(decoder.errors.jump) != 0) return false;
  jpeg_start_decompress(cinfo);
  const bool cmyk = cinfo->out_color_space == JCS_CMYK;
  // Freed with the decompressor.
  JSAMPARRAY cmyk_row =
      cmyk ? (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                         cinfo->output_width * 4, 1)
           : nullptr;
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION y = cinfo->output_scanline;
    JSAMPROW row = cmyk ? cmyk_row[0] : pixels->Row(static_cast<int32_t>(y));
    // The memory source never suspends, so no row means libjpeg has given up.
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) ERREXIT(cinfo, JERR_INPUT_EOF);
    if (cmyk) CmykRowToBgr(cmyk_row[0], pixels->Row(static_cast<int32_t>(y)), cinfo->output_width);
  }
  // Reads on to the end marker, so damage after the last row also counts.
  jpeg_finish_decompress(cinfo);
  return true;
}

// Bytes of the whole-picture coefficient buffer that libjpeg keeps for a picture of
// several scans (progressive, or components in separate scans); 0 for one scan.
int64_t CoefficientBytes(const jpeg_decompress_struct& cinfo) {
  if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components) return 0;
  int64_t bytes = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& component = cinfo.comp_info[c];
    bytes += RoundUp<int64_t>(component.width_in_blocks, component.h_samp_factor) *
             RoundUp<int64_t>(component.height_in_blocks, component.v_samp_factor) *
             static_cast<int64_t>(sizeof(JBLOCK));
  }
  return bytes;
}

[[noreturn]] void Fail(const std::string& reason) { throw EInvalidGraphic("Cannot decode JPEG: " + reason); }

// Refuses sizes the pixels or the decoder's memory could not hold, before either is
// allocated. A side of 0 or over 65500 libjpeg has refused already, while reading the
// header.
void CheckSize(const jpeg_decompress_struct& cinfo) {
  const int64_t pixel_bytes = int64_t{cinfo.image_width} * cinfo.image_height * 3;
  if (pixel_bytes > kMaxPictureBytes || CoefficientBytes(cinfo) > kMaxPictureBytes) {
    Fail("Picture of " + PictureSizeText(cinfo.image_width, cinfo.image_height) + " is too large to hold in memory");
  }
}

// Every block of a Huffman-coded picture takes at least one bit of the file (its DC
// difference), so a file with fewer bits than blocks cannot hold the picture its header
// promises: it is refused before the pixels and the coefficient buffer are allocated,
// so that a file of a few hundred bytes never makes the decoder reserve gigabytes.
// Arithmetic coding can spend less than a bit on a block and is not checked.
void CheckDataSize(const jpeg_decompress_struct& cinfo, std::size_t file_size) {
  if (cinfo.arith_code) return;
  int64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    blocks += int64_t{cinfo.comp_info[c].width_in_blocks} * cinfo.comp_info[c].height_in_blocks;
  }
  if (blocks > static_cast<int64_t>(file_size) * 8) {
    Fail("File of " + std::to_string(file_size) + " bytes is too short for a picture of " +
         PictureSizeText(cinfo.image_width, cinfo.image_height));
  }
}

// The pixels and, for a picture of several scans, the decoder's coefficients are held
// at once: both together must fit in the memory available.
void CheckMemory(const jpeg_decompress_struct& cinfo) {
  CheckMemoryFits(int64_t{cinfo.image_width} * cinfo.image_height * 3 + CoefficientBytes(cinfo),
                  "to decode a JPEG picture of " + std::to_string(cinfo.image_width) + " × " +
                      std::to_string(cinfo.image_height) + " pixels");
}

}  // namespace

std::shared_ptr<PixelBuffer> DecodeJpeg(std::span<const uint8_t> file) {
  Decoder decoder;
  if (!Create(decoder) || !ReadHeader(decoder, file)) Fail(decoder.errors.message);
  CheckSize(decoder.cinfo);
  CheckDataSize(decoder.cinfo, file.size());
  CheckMemory(decoder.cinfo);
  std::shared_ptr<PixelBuffer> pixels = PixelBuffer::Allocate(
      static_cast<int32_t>(decoder.cinfo.image_width), static_cast<int32_t>(decoder.cinfo.image_height));
  if (!ReadPixels(decoder, pixels.get())) Fail(decoder.errors.message);
  return pixels;
}

std::unique_ptr<TGraphic> LoadJpegGraphic(std::span<const uint8_t> file) {
  return std::make_unique<TJPEGImage>(DecodeJpeg(file));
}

}  // namespace mosaic
