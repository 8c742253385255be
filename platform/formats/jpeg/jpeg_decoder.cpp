#include "platform/formats/jpeg/jpeg_decoder.h"

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/rounding.h"
#include "platform/base/size_text.h"
#include "platform/formats/jpeg/jpeg_bands.h"
#include "platform/formats/jpeg/jpeg_session.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/memory/available_memory.h"
#include "platform/system/usable_cores.h"

namespace mosaic {

int64_t BufferedCoefficientBytes(const jpeg_decompress_struct& cinfo) {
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

namespace {

// Refuses sizes the pixels or the decoder's memory could not hold, before either is
// allocated. A side of 0 or over 65500 libjpeg has refused already, while reading the
// header.
void CheckSize(const jpeg_decompress_struct& cinfo) {
  const int64_t pixel_bytes = int64_t{cinfo.image_width} * cinfo.image_height * 3;
  if (pixel_bytes > kMaxPictureBytes || BufferedCoefficientBytes(cinfo) > kMaxPictureBytes) {
    FailJpeg("Picture of " + PictureSizeText(cinfo.image_width, cinfo.image_height) + " is too large to hold in memory");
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
    FailJpeg("File of " + std::to_string(file_size) + " bytes is too short for a picture of " +
         PictureSizeText(cinfo.image_width, cinfo.image_height));
  }
}

// The pixels and, for a picture of several scans, the decoder's coefficients are held
// at once: both together must fit in the memory available.
void CheckMemory(const jpeg_decompress_struct& cinfo) {
  CheckMemoryFits(int64_t{cinfo.image_width} * cinfo.image_height * 3 + BufferedCoefficientBytes(cinfo),
                  "to decode a JPEG picture of " + PictureSizeText(cinfo.image_width, cinfo.image_height));
}

}  // namespace

void FailJpeg(const std::string& reason) { throw EInvalidGraphic("Cannot decode JPEG: " + reason); }

void CheckJpegHeader(const jpeg_decompress_struct& header, std::size_t file_size) {
  CheckSize(header);
  CheckDataSize(header, file_size);
}

void CheckJpegData(const jpeg_decompress_struct& header, std::size_t file_size) { CheckDataSize(header, file_size); }

std::shared_ptr<PixelBuffer> DecodeJpeg(std::span<const uint8_t> file) { return DecodeJpeg(file, UsableCores()); }

std::shared_ptr<PixelBuffer> DecodeJpeg(std::span<const uint8_t> file, int threads) {
  JpegSession session;
  if (!CreateSession(session) || !ReadFileHeader(session, file)) FailJpeg(session.errors.message);
  CheckJpegHeader(session.cinfo, file.size());
  CheckMemory(session.cinfo);
  const auto height = static_cast<int32_t>(session.cinfo.image_height);
  std::shared_ptr<PixelBuffer> pixels =
      PixelBuffer::Allocate(static_cast<int32_t>(session.cinfo.image_width), height);
  const std::vector<JpegBand> bands = PlanJpegBands(session.cinfo, file, threads);
  if (!bands.empty() && DecodeJpegBands(file, bands, pixels.get())) return pixels;
  if (!StartSession(session) || !ReadSessionRows(session, {pixels->Row(0), pixels->Stride()}, RowSpan{0, height, true})) {
    FailJpeg(session.errors.message);
  }
  return pixels;
}

std::unique_ptr<TGraphic> LoadJpegGraphic(std::span<const uint8_t> file) {
  return std::make_unique<TJPEGImage>(DecodeJpeg(file));
}

}  // namespace mosaic
