/*
 * Decodes a JPEG with libjpeg into RGB rows and turns an error or warning into an empty result.
 * ReferenceDecode owns the libjpeg object, the picture and the row buffer and installs the
 * handlers; Decode makes the library calls and is where the handlers jump back to.
 */
#include "reference_decoders.h"

// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace mosaic {

namespace {

// The manager must stay the first member: libjpeg hands back a jpeg_error_mgr pointer, which is
// cast to Failure to reach the jump buffer.
struct Failure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Failure*>(cinfo->err)->jump, 1); }

// libjpeg passes -1 for a warning and 0 or more for trace messages, which are let through.
void RefuseWarnings(j_common_ptr cinfo, int level) {
  if (level < 0) JumpOut(cinfo);
}

// Decodes into `picture`; false when libjpeg fails or warns. Holds no object with a
// destructor across the jumps.
bool Decode(jpeg_decompress_struct& cinfo, std::span<const uint8_t> file, ReferencePicture& picture,
            std::vector<uint8_t>& row) {
  // Set before the first library call, because jpeg_create_decompress can already report an error
  // and JumpOut needs a filled jump buffer.
  if (setjmp(reinterpret_cast<Failure*>(cinfo.err)->jump) != 0) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  picture.width = static_cast<int32_t>(cinfo.output_width);
  picture.height = static_cast<int32_t>(cinfo.output_height);
  picture.rgb.resize(std::size_t{cinfo.output_width} * cinfo.output_height * 3);
  row.resize(std::size_t{cinfo.output_width} * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    const std::size_t y = cinfo.output_scanline;
    JSAMPROW samples = cmyk ? row.data() : picture.rgb.data() + y * cinfo.output_width * 3;
    if (jpeg_read_scanlines(&cinfo, &samples, 1) != 1) return false;
    // Runs for CMYK only, as RGB rows are read straight into the picture. Adding 127 rounds the
    // division: a sample of 200 with k = 128 gives (25600 + 127) / 255 = 100.
    for (JDIMENSION x = 0; cmyk && x < cinfo.output_width; ++x) {
      const unsigned k = row[4 * x + 3];
      for (int channel = 0; channel < 3; ++channel) {
        picture.rgb[(y * cinfo.output_width + x) * 3 + channel] =
            static_cast<uint8_t>((row[4 * x + channel] * k + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace

std::optional<ReferencePicture> ReferenceDecode(std::string_view extension, std::span<const uint8_t> file) {
  if (extension != "jpg") return std::nullopt;
  jpeg_decompress_struct cinfo{};
  Failure failure{};
  cinfo.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JumpOut;
  failure.manager.emit_message = RefuseWarnings;
  ReferencePicture picture;
  std::vector<uint8_t> row;
  const bool decoded = Decode(cinfo, file, picture, row);
  // Needed after a failure too, since the jump skips jpeg_finish_decompress and libjpeg's memory
  // is still held.
  jpeg_destroy_decompress(&cinfo);
  if (!decoded) return std::nullopt;
  return picture;
}

}  // namespace mosaic
