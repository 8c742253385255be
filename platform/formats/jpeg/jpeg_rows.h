// Reading a JPEG file on disk a band of rows at a time, for a cutting that never holds
// the whole picture: the coded bytes are read a chunk at a time, and a file with
// restart markers at rows of MCUs, or a sequential one without them (from the rows its
// entropy pre-scan found, on three cores or more), decodes any band of rows on its own,
// so that several
// bands decode at once on several threads. The pixels are those of DecodeJpeg, byte for
// byte, and a damaged file raises DecodeJpeg's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/formats/jpeg/jpeg_bands.h"
#include "platform/formats/jpeg/jpeg_session.h"

namespace mosaic {

class FileReader;
class JpegFileChunks;

// A file without restart markers is read in bands only where this many cores are usable.
constexpr int kMinCoresForPreScan = 3;

class JpegRows {
 public:
  // Reads and checks the header of `file` (which outlives this reader); raises
  // EInvalidGraphic "Cannot decode JPEG: reason" as DecodeJpeg does, but for the size
  // of a picture held whole: any picture libjpeg reads is read in bands.
  explicit JpegRows(const FileReader& file);
  ~JpegRows();
  JpegRows(const JpegRows&) = delete;
  JpegRows& operator=(const JpegRows&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The orientation its EXIF block records (jpeg_exif.h), 1 without one.
  int Orientation() const { return orientation_; }

  // True when any band of rows decodes on its own: Read may then be called for any
  // rows, from several threads at once. Otherwise Read takes the rows in order from
  // row 0, one call at a time.
  bool InBands() const { return layout_.has_value(); }

  // The memory one Read holds while it runs (libjpeg's rows of MCUs, a chunk of the
  // file), and what the decoder of the rows in order keeps between calls (the
  // coefficients of a picture of several scans).
  int64_t ReadBytes() const;
  int64_t HeldBytes() const { return held_bytes_; }

  // Decodes the rows from `first` up to `end` into `into`. A call that reaches the
  // bottom also checks the file up to its end marker. A band that fails is decoded
  // again in order from the file's start on to its end, which raises libjpeg's message
  // for the damage and otherwise gives the same pixels.
  void Read(int32_t first, int32_t end, RowDestination into);

 private:
  JpegBand WholeBand() const;
  [[noreturn]] void Fail() const;

  const FileReader& file_;
  std::vector<uint8_t> head_;  // the file's bytes before the first coded byte
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t mcu_height_ = 8;
  int orientation_ = 1;
  int64_t held_bytes_ = 0;
  std::optional<JpegBandLayout> layout_;
  std::shared_ptr<JpegFileChunks> in_order_chunks_;
  std::unique_ptr<JpegBandDecoder> in_order_;  // the decoder of the rows in order
};

}  // namespace mosaic
