#include "platform/formats/jpeg/jpeg_bands.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/formats/jpeg/jpeg_session.h"
#include "platform/system/worker_threads.h"

// jerror.h and jpegint.h after jpeglib.h (through jpeg_session.h), whose configuration
// decides which messages exist.
#include <jerror.h>
#include <jpegint.h>

namespace mosaic {

// A source of the band's header, then the file's coded data from the band's first
// interval on, a chunk at a time.
struct PiecesSource {
  jpeg_source_mgr pub{};
  std::span<const uint8_t> header;
  const JpegChunkAt* chunk_at = nullptr;
  std::size_t next_offset = 0;
  bool header_given = false;
  int marker_shift = 0;
};

namespace {

// Fewer MCU rows than this per band cost more in thread start and in the rows decoded
// twice than they save.
constexpr int64_t kMinBandMcuRows = 8;

// Restart markers count 0 to 7 and start over.
constexpr int64_t kMarkerCycle = 8;

bool IsFrameMarker(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Offset of the two height bytes in the frame header, 0 when there is none before `end`.
std::size_t FrameHeightOffset(std::span<const uint8_t> file, std::size_t end) {
  std::size_t at = 2;
  while (at + 7 <= end) {
    if (file[at] != 0xFF) return 0;
    const uint8_t marker = file[at + 1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    if (IsFrameMarker(marker)) return at + 5;  // 0xFF, marker, length (2), precision
    at += 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
  }
  return 0;
}

// Offsets of the coded bytes after each restart marker of the scan that starts at
// `start`, in order; empty when the markers are not numbered 0, 1, ..., 7, 0, ... or
// the scan has no end. The bytes come a chunk at a time, so a marker's 0xFF may end one
// chunk and its code begin the next.
std::vector<std::size_t> IntervalStarts(const JpegChunkAt& chunk_at, std::size_t start) {
  std::vector<std::size_t> starts;
  bool after_ff = false;  // the last byte seen was a 0xFF (or a fill byte after one)
  for (std::size_t at = start;;) {
    const std::span<const uint8_t> chunk = chunk_at(at);
    if (chunk.empty()) return {};
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      if (!after_ff) {
        const auto* found = static_cast<const uint8_t*>(std::memchr(chunk.data() + i, 0xFF, chunk.size() - i));
        if (found == nullptr) break;
        i = static_cast<std::size_t>(found - chunk.data());
        after_ff = true;
        continue;
      }
      const uint8_t marker = chunk[i];
      if (marker == 0xFF) continue;  // a fill byte before the marker
      after_ff = false;
      if (marker == 0x00) continue;  // a stuffed 0xFF data byte
      if (marker < 0xD0 || marker > 0xD7) return starts;  // the end of the scan
      if (marker - 0xD0 != static_cast<int64_t>(starts.size()) % kMarkerCycle) return {};
      starts.push_back(at + i + 1);
    }
    at += chunk.size();
  }
}

JpegChunkAt InMemory(std::span<const uint8_t> file) {
  return [file](std::size_t offset) { return offset < file.size() ? file.subspan(offset) : std::span<const uint8_t>(); };
}

// The MCU rows from which a band can start: each begins a restart interval whose number
// is a multiple of the marker cycle. Row 0 and the last row never start a band after the
// top one.
std::vector<int64_t> BandStarts(int64_t mcu_rows, int64_t mcus_per_row, int64_t interval) {
  std::vector<int64_t> rows;
  for (int64_t row = 1; row + 1 < mcu_rows; ++row) {
    const int64_t mcus = row * mcus_per_row;
    if (mcus % interval == 0 && mcus / interval % kMarkerCycle == 0) rows.push_back(row);
  }
  return rows;
}

// Of the possible starts, those nearest to an even split into `count` bands.
std::vector<int64_t> PickStarts(const std::vector<int64_t>& candidates, int64_t mcu_rows, int64_t count) {
  std::vector<int64_t> picked;
  for (int64_t band = 1; band < count && !candidates.empty(); ++band) {
    // A band keeps its rows from one MCU row below its start.
    const int64_t wanted = band * mcu_rows / count - 1;
    auto next = std::lower_bound(candidates.begin(), candidates.end(), wanted);
    if (next == candidates.end() || (next != candidates.begin() && wanted - *std::prev(next) < *next - wanted)) {
      --next;
    }
    if (picked.empty() || *next > picked.back()) picked.push_back(*next);
  }
  return picked;
}

void NothingToDo(j_decompress_ptr) {}

boolean FillFromPieces(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<PiecesSource*>(cinfo->src);
  std::span<const uint8_t> piece;
  if (!source->header_given) {
    source->header_given = true;
    piece = source->header;
  }
  if (piece.empty()) {
    piece = (*source->chunk_at)(source->next_offset);
    source->next_offset += piece.size();
  }
  if (piece.empty()) {
    // The same as libjpeg's memory source at the end of its bytes: a warning (an error
    // here) and an end marker.
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->pub.next_input_byte = kEnd;
    source->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  source->pub.next_input_byte = piece.data();
  source->pub.bytes_in_buffer = piece.size();
  return TRUE;
}

void SkipInPieces(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* source = cinfo->src;
  if (count <= 0) return;
  while (static_cast<std::size_t>(count) > source->bytes_in_buffer) {
    count -= static_cast<long>(source->bytes_in_buffer);
    FillFromPieces(cinfo);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

// A band that starts after marker n meets marker n + 1 first, where a decoder expects
// 0: the markers it meets are taken with the band's shift; any other marker is left to
// libjpeg's own resynchronisation, which reports the damage.
boolean ResyncShifted(j_decompress_ptr cinfo, int desired) {
  const auto* source = reinterpret_cast<const PiecesSource*>(cinfo->src);
  if (cinfo->unread_marker == JPEG_RST0 + ((desired + source->marker_shift) & 7)) {
    cinfo->unread_marker = 0;
    return TRUE;
  }
  return jpeg_resync_to_restart(cinfo, desired);
}

// A band that decodes from `first_row`, keeps its rows from `kept_row` on and starts at
// `data_start` in the file; where it ends is set once every band is known.
JpegBand BandFrom(int64_t first_row, int64_t kept_row, std::size_t data_start) {
  JpegBand band;
  band.first_row = static_cast<int32_t>(first_row);
  band.kept_row = static_cast<int32_t>(kept_row);
  band.data_start = data_start;
  return band;
}

// Bands of a file without restart markers: each below the top one starts at a row of
// MCUs the pre-scan found, from data re-made for it.
std::vector<JpegBand> PlanBandsWithoutMarkers(const jpeg_decompress_struct& header, std::span<const uint8_t> file,
                                              std::size_t data_start, int64_t mcu_rows, int64_t mcu_height,
                                              int64_t count) {
  const std::shared_ptr<const JpegEntropyScan> scan =
      JpegEntropyScan::Of(header, data_start, file.size(), [file] { return InMemory(file); }, static_cast<int>(count));
  if (scan == nullptr) return {};
  std::vector<int64_t> candidates;
  for (const JpegEntropyPoint& point : scan->Points()) {
    if (point.mcu_row + 1 < mcu_rows) candidates.push_back(point.mcu_row);
  }
  const std::vector<int64_t> starts = PickStarts(candidates, mcu_rows, count);
  if (starts.empty()) return {};
  std::vector<JpegBand> bands;
  bands.push_back(BandFrom(0, 0, data_start));
  for (const int64_t row : starts) {
    JpegBand band = BandFrom(row * mcu_height, (row + 1) * mcu_height, 0);
    band.scan = scan;
    band.point = *scan->PointAtOrAbove(row);
    bands.push_back(std::move(band));
  }
  return bands;
}

// Each band keeps its rows down to where the next one keeps its own, and decodes one MCU
// row more, for the colours of its last kept row.
void EndBands(std::vector<JpegBand>& bands, int64_t height, int64_t mcu_height) {
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const bool last = i + 1 == bands.size();
    const int64_t end = last ? height : bands[i + 1].kept_row;
    const int64_t decoded_end = last ? height : std::min(end + mcu_height, height);
    bands[i].end_row = static_cast<int32_t>(end);
    bands[i].decoded_rows = static_cast<int32_t>(decoded_end - bands[i].first_row);
  }
}

}  // namespace

std::vector<JpegBand> PlanJpegBands(const jpeg_decompress_struct& header, std::span<const uint8_t> file,
                                    int threads) {
  if (header.progressive_mode || header.arith_code || header.comps_in_scan != header.num_components ||
      header.src == nullptr) {
    return {};
  }
  const int64_t height = header.image_height;
  // One component is coded block by block; several in MCUs of the largest sampling.
  const int64_t mcu_width = header.num_components == 1 ? DCTSIZE : int64_t{header.max_h_samp_factor} * DCTSIZE;
  const int64_t mcu_height = header.num_components == 1 ? DCTSIZE : int64_t{header.max_v_samp_factor} * DCTSIZE;
  const int64_t mcus_per_row = (int64_t{header.image_width} + mcu_width - 1) / mcu_width;
  const int64_t mcu_rows = (height + mcu_height - 1) / mcu_height;
  const int64_t count = std::min<int64_t>(threads, mcu_rows / kMinBandMcuRows);
  if (count < 2) return {};
  const auto data_start = static_cast<std::size_t>(header.src->next_input_byte - file.data());
  if (data_start > file.size() || FrameHeightOffset(file, data_start) == 0) return {};
  if (header.restart_interval == 0) {
    std::vector<JpegBand> bands = PlanBandsWithoutMarkers(header, file, data_start, mcu_rows, mcu_height, count);
    EndBands(bands, height, mcu_height);
    return bands;
  }

  const std::vector<int64_t> starts =
      PickStarts(BandStarts(mcu_rows, mcus_per_row, header.restart_interval), mcu_rows, count);
  if (starts.empty()) return {};
  const std::vector<std::size_t> intervals = IntervalStarts(InMemory(file), data_start);
  const int64_t interval_count = (mcus_per_row * mcu_rows + header.restart_interval - 1) / header.restart_interval;
  if (static_cast<int64_t>(intervals.size()) != interval_count - 1) return {};

  std::vector<JpegBand> bands;
  bands.push_back(BandFrom(0, 0, data_start));
  for (const int64_t row : starts) {
    const auto interval = static_cast<std::size_t>(row * mcus_per_row / header.restart_interval);
    bands.push_back(BandFrom(row * mcu_height, (row + 1) * mcu_height, intervals[interval - 1]));
  }
  EndBands(bands, height, mcu_height);
  return bands;
}

bool DecodeJpegBands(std::span<const uint8_t> file, const std::vector<JpegBand>& bands, PixelBuffer* pixels) {
  const std::span<const uint8_t> head = file.first(bands.front().data_start);
  if (FrameHeightOffset(head, head.size()) == 0) return false;
  std::vector<std::unique_ptr<JpegBandDecoder>> decoders;
  for (const JpegBand& band : bands) decoders.push_back(std::make_unique<JpegBandDecoder>(head, InMemory(file), band));
  const auto read = [&](std::size_t i) {
    const RowDestination into{pixels->Row(bands[i].kept_row), pixels->Stride()};
    return decoders[i]->Read(into, bands[i].kept_row, bands[i].end_row, i + 1 == bands.size());
  };
  // The top band starts here, before any other thread: libjpeg-turbo chooses its SIMD
  // routines at the first start, without a lock.
  bool top_ok = decoders.front()->Start();
  std::vector<char> ok(bands.size(), 0);
  {
    WorkerThreads threads;
    for (std::size_t i = 1; i < decoders.size(); ++i) {
      threads.Start([&, i] { ok[i] = decoders[i]->Start() && read(i); });
    }
    top_ok = top_ok && read(0);
  }
  return top_ok && std::all_of(ok.begin() + 1, ok.end(), [](char band_ok) { return band_ok != 0; });
}

std::optional<JpegBandLayout> JpegBandLayout::Of(const jpeg_decompress_struct& header, std::span<const uint8_t> head,
                                                 const JpegChunkAt& chunk_at) {
  return Of(header, head, [&chunk_at] { return chunk_at; }, 0, 1);
}

std::optional<JpegBandLayout> JpegBandLayout::Of(const jpeg_decompress_struct& header, std::span<const uint8_t> head,
                                                 const JpegChunkSource& chunks, std::size_t file_size, int threads) {
  if (header.progressive_mode || header.arith_code || header.comps_in_scan != header.num_components ||
      FrameHeightOffset(head, head.size()) == 0) {
    return std::nullopt;
  }
  JpegBandLayout layout;
  layout.height_ = header.image_height;
  // One component is coded block by block; several in MCUs of the largest sampling.
  const int64_t mcu_width = header.num_components == 1 ? DCTSIZE : int64_t{header.max_h_samp_factor} * DCTSIZE;
  layout.mcu_height_ = header.num_components == 1 ? DCTSIZE : int64_t{header.max_v_samp_factor} * DCTSIZE;
  layout.mcus_per_row_ = (int64_t{header.image_width} + mcu_width - 1) / mcu_width;
  layout.interval_ = header.restart_interval;
  layout.data_start_ = head.size();
  if (layout.interval_ == 0) {
    layout.scan_ = JpegEntropyScan::Of(header, head.size(), file_size, chunks, threads);
    if (layout.scan_ == nullptr) return std::nullopt;
    return layout;
  }
  layout.intervals_ = IntervalStarts(chunks(), head.size());
  const int64_t mcu_rows = (layout.height_ + layout.mcu_height_ - 1) / layout.mcu_height_;
  const int64_t interval_count = (layout.mcus_per_row_ * mcu_rows + layout.interval_ - 1) / layout.interval_;
  if (static_cast<int64_t>(layout.intervals_.size()) != interval_count - 1) return std::nullopt;
  return layout;
}

// The colour upsampling makes each row from the colour rows around it, and a band's
// decoder takes its own first and last rows for the picture's edges: only those two
// rows can differ from a decode of the whole file. So a band starts at the latest
// interval that begins at or above the row before `first`, and decodes on to the end
// of the row of MCUs that holds `end` (the picture's bottom being no edge of its own).
JpegBand JpegBandLayout::BandFor(int32_t first, int32_t end) const {
  JpegBand band;
  int64_t start = first > 0 ? (first - 1) / mcu_height_ : 0;
  const JpegEntropyPoint* point = scan_ != nullptr && start > 0 ? scan_->PointAtOrAbove(start) : nullptr;
  if (scan_ != nullptr) {
    start = point != nullptr ? point->mcu_row : 0;
    if (point != nullptr) {
      band.scan = scan_;
      band.point = *point;
    }
  }
  while (start > 0 && scan_ == nullptr && start * mcus_per_row_ % interval_ != 0) --start;
  if (band.scan != nullptr) {
    band.data_start = 0;
  } else if (start > 0) {
    const auto interval = static_cast<std::size_t>(start * mcus_per_row_ / interval_);
    band.data_start = intervals_[interval - 1];
    band.marker_shift = static_cast<int>(interval % kMarkerCycle);
  } else {
    band.data_start = data_start_;
  }
  band.first_row = static_cast<int32_t>(start * mcu_height_);
  band.kept_row = first;
  band.end_row = end;
  const int64_t decoded_end = std::min((end / mcu_height_ + 1) * mcu_height_, height_);
  band.decoded_rows = static_cast<int32_t>(decoded_end - band.first_row);
  return band;
}

int64_t JpegBandLayout::BandDataBytes() const {
  return scan_ != nullptr ? static_cast<int64_t>(JpegEntropyScan::kBandDataBytes) + 64 : 0;
}

JpegBandDecoder::JpegBandDecoder(std::span<const uint8_t> head, JpegChunkAt chunk_at, const JpegBand& band)
    : header_(head.begin(), head.end()),
      chunk_at_(std::move(chunk_at)),
      band_(band),
      source_(std::make_unique<PiecesSource>()),
      session_(std::make_unique<JpegSession>()) {
  if (band.scan != nullptr) chunk_at_ = band.scan->BandData(band.point, std::move(chunk_at_));
  const std::size_t height_at = FrameHeightOffset(head, head.size());
  if (height_at != 0) {
    header_[height_at] = static_cast<uint8_t>(band.decoded_rows >> 8);
    header_[height_at + 1] = static_cast<uint8_t>(band.decoded_rows);
  }
  source_->header = header_;
  source_->chunk_at = &chunk_at_;
  source_->next_offset = band.data_start;
  source_->marker_shift = band.marker_shift;
  source_->pub.init_source = NothingToDo;
  source_->pub.fill_input_buffer = FillFromPieces;
  source_->pub.skip_input_data = SkipInPieces;
  source_->pub.resync_to_restart = band.marker_shift == 0 ? jpeg_resync_to_restart : ResyncShifted;
  source_->pub.term_source = NothingToDo;
}

// The session goes first: it reads from the source until it is destroyed.
JpegBandDecoder::~JpegBandDecoder() { session_.reset(); }

bool JpegBandDecoder::Start() {
  if (!CreateSession(*session_)) return false;
  session_->cinfo.src = &source_->pub;
  return ReadSessionHeader(*session_) &&
         session_->cinfo.image_height == static_cast<JDIMENSION>(band_.decoded_rows) && StartSession(*session_);
}

bool JpegBandDecoder::Read(RowDestination into, int32_t first, int32_t end, bool finish) {
  const RowSpan rows{first - band_.first_row, end - band_.first_row, finish};
  const bool whole = band_.first_row == 0 && band_.decoded_rows == band_.end_row;
  return ReadSessionRows(*session_, into, rows) && (whole || session_->cinfo.marker->discarded_bytes == 0);
}

bool JpegBandDecoder::ReadCoefficients(jvirt_barray_ptr*& arrays) {
  if (!CreateSession(*session_)) return false;
  session_->cinfo.src = &source_->pub;
  // As for rows: bytes skipped before a marker fail the band, whose decoder reports
  // them only at a later marker.
  return ReadSessionHeader(*session_) &&
         session_->cinfo.image_height == static_cast<JDIMENSION>(band_.decoded_rows) &&
         ReadSessionCoefficients(*session_, arrays) && session_->cinfo.marker->discarded_bytes == 0;
}

const char* JpegBandDecoder::Message() const { return session_->errors.message; }

bool DecodeJpegBand(std::span<const uint8_t> head, const JpegChunkAt& chunk_at, const JpegBand& band, bool last,
                    RowDestination into) {
  JpegBandDecoder decoder(head, chunk_at, band);
  return decoder.Start() && decoder.Read(into, band.kept_row, band.end_row, last);
}

}  // namespace mosaic
