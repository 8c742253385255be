#include "platform/formats/jpeg/jpeg_rows.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <span>

#include "platform/formats/jpeg/jpeg_decoder.h"
#include "platform/formats/jpeg/jpeg_exif.h"
#include "platform/formats/jpeg/jpeg_session.h"
#include "platform/system/file_reader.h"
#include "platform/system/usable_cores.h"

// jerror.h after jpeglib.h (through jpeg_session.h), whose configuration decides which
// messages exist.
#include <jerror.h>

namespace mosaic {

// The coded bytes are read this many at a time; each decoder has its own chunk.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

// Chunks of a file on disk for libjpeg, which cannot pass an exception: a failed read
// ends the bytes, and the read error is raised once libjpeg has given up.
class JpegFileChunks {
 public:
  explicit JpegFileChunks(const FileReader& file) : file_(file), chunk_(kChunkBytes) {}

  std::span<const uint8_t> At(std::size_t offset) noexcept {
    if (error_) return {};
    try {
      return {chunk_.data(), file_.ReadUpTo(offset, chunk_)};
    } catch (...) {
      error_ = std::current_exception();
      return {};
    }
  }

  void RaiseReadError() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  const FileReader& file_;
  std::vector<uint8_t> chunk_;
  std::exception_ptr error_;
};

namespace {

// The header of most files lies in their first bytes; a longer one (large metadata)
// is read again with four times as many, up to the whole file.
constexpr std::size_t kFirstHeadBytes = std::size_t{64} << 10;

struct ChunkedBytes {
  std::shared_ptr<JpegFileChunks> chunks;
  JpegChunkAt chunk_at;
};

ChunkedBytes ChunksOf(const FileReader& file) {
  auto chunks = std::make_shared<JpegFileChunks>(file);
  return {chunks, [chunks](std::size_t offset) { return chunks->At(offset); }};
}

}  // namespace

// The header is read from the first chunk; only a header that runs past it (large
// metadata) makes the next read larger. Any other failure is the verdict at once, so a
// file that is no JPEG file is refused from its first bytes.
JpegRows::JpegRows(const FileReader& file) : file_(file) {
  for (std::size_t length = kFirstHeadBytes;; length *= 4) {
    std::vector<uint8_t> head(length);
    head.resize(file.ReadUpTo(0, head));
    JpegSession session;
    if (!CreateSession(session)) FailJpeg(session.errors.message);
    if (!ReadFileHeader(session, head)) {
      if (head.size() == length && session.errors.pub.msg_code == JWRN_JPEG_EOF) continue;
      FailJpeg(session.errors.message);
    }
    // A stream's length is unknown: its data is checked as it comes.
    constexpr auto kUnknownLength = static_cast<std::size_t>(std::numeric_limits<int64_t>::max() / 8);
    // The rows are never held whole, so the picture may be larger than one held whole
    // may be; the coefficients of several scans (HeldBytes) are checked by the cutting.
    CheckJpegData(session.cinfo, file.InOrderOnly() ? kUnknownLength : file.Size());
    width_ = static_cast<int32_t>(session.cinfo.image_width);
    height_ = static_cast<int32_t>(session.cinfo.image_height);
    mcu_height_ = DCTSIZE * session.cinfo.max_v_samp_factor;
    held_bytes_ = BufferedCoefficientBytes(session.cinfo);
    head.resize(static_cast<std::size_t>(session.cinfo.src->next_input_byte - head.data()));
    head_ = std::move(head);
    orientation_ = JpegOrientation(head_);
    // A stream cannot be read twice: its bands are not looked for, it is read in order.
    if (file.InOrderOnly()) return;
    // Without restart markers the bands cost a pre-scan and their decoders more work than
    // one decode in order; on fewer cores than kMinCoresForPreScan the decode in order,
    // with the tiles written on the other core, is the faster.
    const int cores = UsableCores();
    if (session.cinfo.restart_interval == 0 && cores < kMinCoresForPreScan) return;
    // The pre-scan of a file without markers reads it on several threads, each through
    // chunks of its own.
    std::vector<std::shared_ptr<JpegFileChunks>> readers;
    const JpegChunkSource chunks = [&] {
      ChunkedBytes bytes = ChunksOf(file_);
      readers.push_back(bytes.chunks);
      return bytes.chunk_at;
    };
    layout_ = JpegBandLayout::Of(session.cinfo, head_, chunks, file.Size(), cores);
    for (const std::shared_ptr<JpegFileChunks>& reader : readers) reader->RaiseReadError();
    return;
  }
}

JpegRows::~JpegRows() = default;

// libjpeg holds about a row of MCUs of samples of every component with the rows of
// context its upsampling takes around it, measured as some 330 KB for a 6000 pixels
// wide 4:2:0 picture: three bytes a pixel of a row of MCUs. Then a chunk of the file,
// the band's copy of the header, a CMYK picture's scratch row, and in a file without
// restart markers the band's re-made data.
int64_t JpegRows::ReadBytes() const {
  return int64_t{width_} * (3 * mcu_height_ + 4) + static_cast<int64_t>(kChunkBytes) +
         static_cast<int64_t>(head_.size()) + (layout_ ? layout_->BandDataBytes() : 0);
}

JpegBand JpegRows::WholeBand() const {
  JpegBand band;
  band.end_row = height_;
  band.decoded_rows = height_;
  band.data_start = head_.size();
  return band;
}

void JpegRows::Read(int32_t first, int32_t end, RowDestination into) {
  const bool bottom = end == height_;
  if (layout_) {
    const ChunkedBytes bytes = ChunksOf(file_);
    if (DecodeJpegBand(head_, bytes.chunk_at, layout_->BandFor(first, end), bottom, into)) return;
    bytes.chunks->RaiseReadError();
    // The verdict of a decode in order from the start, as DecodeJpeg falls back to. It
    // reads on to the end of the file: bytes a band skipped are reported only at a
    // later marker, which may lie in the rows after this band.
    const ChunkedBytes again = ChunksOf(file_);
    JpegBandDecoder whole(head_, again.chunk_at, WholeBand());
    if (whole.Start() && whole.Read(into, first, end, bottom) && (bottom || whole.Read(into, height_, height_, true))) {
      return;
    }
    again.chunks->RaiseReadError();
    FailJpeg(whole.Message());
  }
  if (in_order_ == nullptr) {
    in_order_chunks_ = ChunksOf(file_).chunks;
    in_order_ = std::make_unique<JpegBandDecoder>(
        head_, [chunks = in_order_chunks_](std::size_t offset) { return chunks->At(offset); }, WholeBand());
    if (!in_order_->Start()) Fail();
  }
  if (!in_order_->Read(into, first, end, bottom)) Fail();
}

void JpegRows::Fail() const {
  in_order_chunks_->RaiseReadError();
  FailJpeg(in_order_->Message());
}

}  // namespace mosaic
