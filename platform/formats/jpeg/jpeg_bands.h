// Decoding a JPEG file with restart markers in horizontal bands, one thread each.
//
// A restart marker resets the entropy decoder, so the coded data from any marker on can
// be decoded without the data before it. A band starts right after a marker that begins
// a row of MCUs (minimum coded units) and is the eighth, sixteenth, ... of the file, so
// that the markers the band meets are numbered 0, 1, 2, ... as a decoder expects after
// the start of a scan. Each band is decoded as a picture of its own: the file's header
// with the band's height, then the coded data from its marker. The upsampling of
// subsampled colours at a band's top and bottom edge needs the colour rows of the
// neighbouring MCU row, so each band decodes one MCU row more above and below than it
// keeps and drops those rows; every kept row then comes out exactly as in a decode of
// the whole file by libjpeg itself. Only single-scan (sequential, interleaved) files
// with markers at every MCU row or at whole multiples of them qualify.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/graphics/pixel_buffer.h"

struct jpeg_decompress_struct;

namespace mosaic {

struct JpegBand {
  int32_t first_row = 0;     // first row of the file's picture the band decodes
  int32_t kept_row = 0;      // first row it keeps (one MCU row lower, but in the top band)
  int32_t end_row = 0;       // the row after the last one it keeps
  int32_t decoded_rows = 0;  // the height of the band's own picture (one MCU row past end_row)
  std::size_t data_start = 0;  // offset in the file of the band's first coded byte
};

// The bands for at most `threads` threads, from the header already read from `file` by
// `header` (whose source still points at the first coded byte). Empty when the file does
// not qualify or a single band would do: it is then decoded in one piece as usual.
std::vector<JpegBand> PlanJpegBands(const jpeg_decompress_struct& header, std::span<const uint8_t> file,
                                    int threads);

// Decodes every band into `pixels`, one thread each, the bottom band reading on to the
// end marker. False when any band fails; the caller then decodes the whole file in one
// piece, which reports the damage with libjpeg's message.
bool DecodeJpegBands(std::span<const uint8_t> file, const std::vector<JpegBand>& bands, PixelBuffer* pixels);

}  // namespace mosaic
