// Where each row of MCUs (minimum coded units) begins in the Huffman-coded data of a
// JPEG file without restart markers, so that bands of its rows can be decoded on their
// own, on several threads.
//
// Without markers nothing in the data says where a row begins: the data is one stream of
// Huffman codes, and each block's DC coefficient is coded as the difference from the one
// before. A pre-scan walks every MCU of the file with table-driven Huffman decoding that
// keeps no coefficients, and notes at the start of every row of MCUs the bit where it
// begins and each component's DC prediction there. A band that starts at such a row then
// decodes as a picture of its own from data made for it: the row's first DC difference
// of each component coded again as the whole value (its prediction is 0 at the start of
// a scan), the rest of the bits copied as they are, moved to start at a byte, with 0xFF
// bytes stuffed again, and the file's bytes from the marker that ends the scan on.
//
// Only files with one interleaved (or single-component) sequential Huffman scan and no
// restart markers qualify. Any anomaly the pre-scan meets (a code no table holds, data
// that ends early, a marker inside the data, bytes between the data and the marker that
// ends it) gives no layout: the file is then decoded in one piece, which gives libjpeg's
// own verdict.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/formats/jpeg/jpeg_chunk_at.h"

struct jpeg_decompress_struct;

namespace mosaic {

// The start of a row of MCUs in the coded data.
struct JpegEntropyPoint {
  int64_t mcu_row = 0;
  uint64_t data_bit = 0;   // bits of coded data (without the stuffed bytes) before the row
  std::size_t byte = 0;    // offset in the file of the coded byte holding the row's first bit
  int bit = 0;             // bits of that byte (0 to 7) that end the row before
  std::array<int32_t, 4> dc{};  // each component's DC prediction, in the scan's order
};

struct JpegHuffmanCodes;

class JpegEntropyScan {
 public:
  // The pre-scan of the file whose header `header` has read (its source at the first
  // coded byte, `data_start` in the file); the data comes from `chunk_at`. Null when the
  // file does not qualify or any anomaly is met.
  static std::shared_ptr<const JpegEntropyScan> Of(const jpeg_decompress_struct& header, std::size_t data_start,
                                                   const JpegChunkAt& chunk_at);

  // The same on up to `threads` threads, each reading the file through a reader of its
  // own from `chunks` (called on the calling thread only); `data_end` is the file's size. The data is split at even byte
  // offsets; each thread decodes from its offset as if an MCU began there until its
  // decode is in step with the true one (Huffman codes resynchronise quickly), which the
  // decode of the stretch before it checks by meeting one of its states; the stretches
  // are then walked from their true states at once. Where a guess never comes in step,
  // the file is walked by one thread. The same layout either way. The guesses keep every
  // MCU's state (48 bytes an MCU, up to 32 MiB), so that the stretches need not be
  // walked again; on two threads only then is the data split.
  static std::shared_ptr<const JpegEntropyScan> Of(const jpeg_decompress_struct& header, std::size_t data_start,
                                                   std::size_t data_end, const JpegChunkSource& chunks, int threads);
  ~JpegEntropyScan();

  // The rows a band can start from, in order: every row but the first whose first DC
  // values the tables can code again (nearly all rows).
  std::span<const JpegEntropyPoint> Points() const { return points_; }

  // For tests: the bytes the guesses may keep their states in (0: the usual 32 MiB;
  // beyond it each stretch is walked again once the guesses have met) and the fewest
  // bytes of data a stretch holds (0: the usual 256 KiB). Set them only while no
  // pre-scan runs.
  static void SetLimitsForTesting(int64_t kept_states_bytes, std::size_t min_stretch_bytes);

  // The most bytes the pre-scan of a picture of `mcus` MCUs in `mcu_rows` rows holds: the
  // states its guesses keep while it runs and the points it finds.
  static int64_t WorkingBytes(int64_t mcus, int64_t mcu_rows);

  // How many stretches of the data were walked at once (1: by one thread).
  int Stretches() const { return stretches_; }

  // The latest of those at or above MCU row `row`; null when there is none.
  const JpegEntropyPoint* PointAtOrAbove(int64_t row) const;

  // The coded data of a band that starts at `point`, re-made as above from the file's
  // bytes in `file`; it gives its bytes from offset 0, in order.
  JpegChunkAt BandData(const JpegEntropyPoint& point, JpegChunkAt file) const;
  // The same for a band that ends where the row of `end` begins: its bits up to there,
  // the last byte filled with 1-bits, then an end marker, so that the band's rows decode
  // as a picture of their own (for reading their coefficients).
  JpegChunkAt BandData(const JpegEntropyPoint& point, const JpegEntropyPoint& end, JpegChunkAt file) const;

  // The start of the first row, for a band of the top rows made as the others: the data's
  // first bit (at `data_start` in the file), every prediction 0.
  static JpegEntropyPoint FirstPoint(std::size_t data_start);

  // A band's data is made this many bytes at a time (a few more where 0xFF bytes are
  // stuffed), in a buffer of its own.
  static constexpr std::size_t kBandDataBytes = std::size_t{64} << 10;

  // The geometry of the scan and its codes, shared with the band data.
  struct Scan;

 private:
  JpegEntropyScan() = default;

  std::shared_ptr<const Scan> scan_;
  std::vector<JpegEntropyPoint> points_;
  uint64_t end_bit_ = 0;          // coded bits up to the end of the last MCU
  std::size_t marker_offset_ = 0;  // where the marker after the coded data begins
  int stretches_ = 1;
};

}  // namespace mosaic
