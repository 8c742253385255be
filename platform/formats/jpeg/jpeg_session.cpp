#include "platform/formats/jpeg/jpeg_session.h"

// jerror.h after jpeglib.h, whose configuration decides which messages exist.
#include <jerror.h>

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours jumps
// back to the setjmp of the small function that called into libjpeg; those functions
// hold no object with a destructor, so the jump skips no clean-up. The session object
// around them destroys the libjpeg state on every path.

namespace mosaic {

namespace {

// A real progressive picture has about ten scans; each scan is a pass over the whole
// coefficient buffer, so a small file of thousands of scans could keep the decoder busy
// for minutes.
constexpr int kMaxScans = 500;

JpegErrorManager& ErrorsOf(j_common_ptr cinfo) { return *reinterpret_cast<JpegErrorManager*>(cinfo->err); }

[[noreturn]] void ExitWithMessage(j_common_ptr cinfo) {
  JpegErrorManager& errors = ErrorsOf(cinfo);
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
    JpegErrorManager& errors = ErrorsOf(cinfo);
    std::snprintf(errors.message, sizeof errors.message, "Too many scans (more than %d)", kMaxScans);
    std::longjmp(errors.jump, 1);
  }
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

// libjpeg turns CMYK into no other colour space; ours converts it row by row.
void ReadHeaderAndChooseColours(j_decompress_ptr cinfo) {
  jpeg_read_header(cinfo, TRUE);
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
}

}  // namespace

void UseErrorHooks(jpeg_compress_struct& cinfo, JpegErrorManager& errors) {
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ExitWithMessage;
  errors.pub.emit_message = [](j_common_ptr, int) {};
}

bool CreateSession(JpegSession& session) {
  session.cinfo.err = jpeg_std_error(&session.errors.pub);
  session.errors.pub.error_exit = ExitWithMessage;
  session.errors.pub.emit_message = EmitMessage;
  session.progress.progress_monitor = LimitScans;
  if (setjmp(session.errors.jump) != 0) return false;
  jpeg_create_decompress(&session.cinfo);
  session.cinfo.progress = &session.progress;
  // Working memory beyond this would need a backing store, which libjpeg-turbo lacks,
  // so a larger request fails instead of exhausting the machine. Every reader checks
  // what a picture needs against the memory available before decoding it; this stops
  // only what no picture of libjpeg's largest sides needs: the coefficients of all its
  // scans (4 components of 2 bytes a sample), which a picture read in bands and never
  // held whole may keep.
  constexpr int64_t kLargestSide = 65500;
  session.cinfo.mem->max_memory_to_use = static_cast<long>(kLargestSide * kLargestSide * 4 * 2 + kMaxPictureBytes);
  return true;
}

bool ReadFileHeader(JpegSession& session, std::span<const uint8_t> file) {
  if (setjmp(session.errors.jump) != 0) return false;
  jpeg_mem_src(&session.cinfo, file.data(), static_cast<unsigned long>(file.size()));
  ReadHeaderAndChooseColours(&session.cinfo);
  return true;
}

bool ReadSessionHeader(JpegSession& session) {
  if (setjmp(session.errors.jump) != 0) return false;
  ReadHeaderAndChooseColours(&session.cinfo);
  return true;
}

bool StartSession(JpegSession& session) {
  if (setjmp(session.errors.jump) != 0) return false;
  jpeg_start_decompress(&session.cinfo);
  return true;
}

bool ReadSessionCoefficients(JpegSession& session, jvirt_barray_ptr*& arrays) {
  if (setjmp(session.errors.jump) != 0) return false;
  arrays = jpeg_read_coefficients(&session.cinfo);
  return true;
}

bool ReadSessionRows(JpegSession& session, RowDestination into, RowSpan rows) {
  j_decompress_ptr cinfo = &session.cinfo;
  if (setjmp(session.errors.jump) != 0) return false;
  const bool cmyk = cinfo->out_color_space == JCS_CMYK;
  if (session.scratch == nullptr && (cmyk || static_cast<JDIMENSION>(rows.first) > cinfo->output_scanline)) {
    session.scratch = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                  cinfo->output_width * cinfo->output_components, 1);
  }
  const JSAMPARRAY scratch = session.scratch;
  while (cinfo->output_scanline < static_cast<JDIMENSION>(rows.end)) {
    const auto y = static_cast<int32_t>(cinfo->output_scanline);
    const bool kept = y >= rows.first;
    uint8_t* target = kept ? into.top + into.stride * static_cast<std::size_t>(y - rows.first) : nullptr;
    JSAMPROW row = cmyk || !kept ? scratch[0] : target;
    // The sources never suspend, so no row means libjpeg has given up.
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) ERREXIT(cinfo, JERR_INPUT_EOF);
    if (cmyk && kept) CmykRowToBgr(scratch[0], target, cinfo->output_width);
  }
  if (rows.finish) {
    jpeg_finish_decompress(cinfo);
    session.scratch = nullptr;  // the pool it came from is freed
  }
  return true;
}

}  // namespace mosaic
