// Decoding a JPEG file in horizontal bands, one thread each: a file with restart
// markers as below, one without them from the points its entropy pre-scan found
// (jpeg_entropy_scan.h), each band then from data re-made for it.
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
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/formats/jpeg/jpeg_chunk_at.h"
#include "platform/formats/jpeg/jpeg_entropy_scan.h"
#include "platform/formats/jpeg/jpeg_session.h"
#include "platform/graphics/pixel_buffer.h"

struct jpeg_decompress_struct;

namespace mosaic {

struct JpegBand {
  int32_t first_row = 0;     // first row of the file's picture the band decodes
  int32_t kept_row = 0;      // first row it keeps (one MCU row lower, but in the top band)
  int32_t end_row = 0;       // the row after the last one it keeps
  int32_t decoded_rows = 0;  // the height of the band's own picture (one MCU row past end_row)
  std::size_t data_start = 0;  // offset in the file of the band's first coded byte
  // The number (0 to 7) of the first restart marker the band meets: a decoder expects 0
  // after the start of a scan, so the band's decoder takes marker n + shift for n.
  int marker_shift = 0;
  // In a file without restart markers, a band below the top one starts at `point` of
  // the file's pre-scan `scan`, whose data is re-made for it (data_start is then unused).
  std::shared_ptr<const JpegEntropyScan> scan;
  JpegEntropyPoint point;
};

// Where the restart intervals of a file lie, or for a file without markers where its
// rows of MCUs begin (its pre-scan), for decoding any band of its rows on its own: every
// row of MCUs that begins a restart interval, or that the pre-scan found, can start a
// band. Holds offsets in the file, nothing of the pixels.
class JpegBandLayout {
 public:
  // The layout of the file whose header `header` has read; `head` holds the file's
  // bytes up to the first coded byte, `chunk_at` gives the rest. Empty when the file
  // does not qualify (progressive, arithmetic, several scans, markers out of order, no
  // markers and a pre-scan that met an anomaly).
  static std::optional<JpegBandLayout> Of(const jpeg_decompress_struct& header, std::span<const uint8_t> head,
                                          const JpegChunkAt& chunk_at);
  // The same with the pre-scan of a file without markers (of `file_size` bytes) on up
  // to `threads` threads, each reading through a reader of its own from `chunks`.
  static std::optional<JpegBandLayout> Of(const jpeg_decompress_struct& header, std::span<const uint8_t> head,
                                          const JpegChunkSource& chunks, std::size_t file_size, int threads);

  // The band that keeps the picture's rows from `first` up to `end`: it starts at the
  // latest interval (or row the pre-scan found) that begins at or above the row before
  // `first`, and decodes to the end of the row of MCUs that holds `end`, so that neither
  // of its own edge rows, the only rows whose colours its decoder makes differently, is
  // kept.
  JpegBand BandFor(int32_t first, int32_t end) const;

  int32_t Height() const { return height_; }

  // The bytes a band's re-made data holds while it decodes (none with restart markers).
  int64_t BandDataBytes() const;

 private:
  int64_t height_ = 0;
  int64_t mcu_height_ = 0;
  int64_t mcus_per_row_ = 0;
  int64_t interval_ = 0;
  std::size_t data_start_ = 0;
  std::vector<std::size_t> intervals_;  // offset of the coded bytes after each marker
  std::shared_ptr<const JpegEntropyScan> scan_;  // without markers: the pre-scan
};

struct PiecesSource;

// The decoder of one band on its own: the file's header `head` (the bytes before the
// first coded byte) with the band's height, then the file's coded bytes from the band's
// first interval on, from `chunk_at` (or the data re-made for the band from them). A
// band of the whole picture (first row 0, data from the end of `head`, no shift)
// decodes the file in order, a span of rows at a time.
class JpegBandDecoder {
 public:
  JpegBandDecoder(std::span<const uint8_t> head, JpegChunkAt chunk_at, const JpegBand& band);
  ~JpegBandDecoder();
  JpegBandDecoder(const JpegBandDecoder&) = delete;
  JpegBandDecoder& operator=(const JpegBandDecoder&) = delete;

  // Each returns false after a failure, libjpeg's message in Message().
  bool Start();
  // The file's rows from `first` up to `end` into `into`, in order over calls; the
  // rows above `first` are decoded (for their colour context) and dropped. `finish`
  // reads on to the end marker (the band reaches the picture's bottom). A band that is
  // not the whole picture also fails when libjpeg skipped bytes before a marker it had
  // already met, which it reports only at a later marker that a decode of the whole
  // file would meet but this band may not: the whole file's decode then gives the
  // verdict.
  bool Read(RowDestination into, int32_t first, int32_t end, bool finish);
  // Instead of Start and Read: reads every coefficient of the band's rows into the
  // arrays of its decompressor (Session()), as jpeg_read_coefficients gives them; the
  // band's data must then end in an end marker after its last row.
  bool ReadCoefficients(jvirt_barray_ptr*& arrays);
  JpegSession& Session() { return *session_; }
  const char* Message() const;

 private:
  std::vector<uint8_t> header_;
  JpegChunkAt chunk_at_;
  JpegBand band_;
  std::unique_ptr<PiecesSource> source_;
  std::unique_ptr<JpegSession> session_;
};

// Decodes `band` on its own with the file's header `head` (the bytes before the first
// coded byte) and the file's bytes from `chunk_at`; its kept rows go to `into`. `last`:
// the band reaches the picture's bottom and reads on to the end marker. False on any
// failure, and when libjpeg skipped bytes before a marker (a decode of the whole file
// may report them, this band need not): a decode of the whole file then gives the
// verdict.
bool DecodeJpegBand(std::span<const uint8_t> head, const JpegChunkAt& chunk_at, const JpegBand& band, bool last,
                    RowDestination into);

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
