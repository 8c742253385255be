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
// the scan has no end.
std::vector<std::size_t> IntervalStarts(std::span<const uint8_t> file, std::size_t start) {
  std::vector<std::size_t> starts;
  const uint8_t* const begin = file.data();
  const uint8_t* const end = begin + file.size();
  const uint8_t* at = begin + start;
  while (at < end) {
    const auto* found = static_cast<const uint8_t*>(std::memchr(at, 0xFF, static_cast<std::size_t>(end - at)));
    if (found == nullptr) break;
    const uint8_t* marker = found + 1;
    while (marker < end && *marker == 0xFF) ++marker;
    if (marker == end) break;
    if (*marker == 0x00) {  // a stuffed 0xFF data byte
      at = marker + 1;
      continue;
    }
    if (*marker < 0xD0 || *marker > 0xD7) return starts;  // the end of the scan
    if (*marker - 0xD0 != static_cast<int64_t>(starts.size()) % kMarkerCycle) return {};
    starts.push_back(static_cast<std::size_t>(marker + 1 - begin));
    at = marker + 1;
  }
  return {};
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

// A source of two pieces of bytes in turn: the band's header, then the file's coded data
// from the band's first interval on.
struct PiecesSource {
  jpeg_source_mgr pub{};
  std::span<const uint8_t> pieces[2];
  int next = 0;
};

void NothingToDo(j_decompress_ptr) {}

boolean FillFromPieces(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<PiecesSource*>(cinfo->src);
  while (source->next < 2 && source->pieces[source->next].empty()) ++source->next;
  if (source->next == 2) {
    // The same as libjpeg's memory source at the end of its bytes: a warning (an error
    // here) and an end marker.
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->pub.next_input_byte = kEnd;
    source->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  const std::span<const uint8_t> piece = source->pieces[source->next++];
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

// One band's own decoder: the file's header with the band's height, then its coded data.
class BandDecoder {
 public:
  BandDecoder(std::span<const uint8_t> file, std::size_t header_end, std::size_t height_at, const JpegBand& band,
              bool last)
      : header_(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header_end)), band_(band), last_(last) {
    header_[height_at] = static_cast<uint8_t>(band.decoded_rows >> 8);
    header_[height_at + 1] = static_cast<uint8_t>(band.decoded_rows);
    source_.pieces[0] = header_;
    source_.pieces[1] = file.subspan(band.data_start);
    source_.pub.init_source = NothingToDo;
    source_.pub.fill_input_buffer = FillFromPieces;
    source_.pub.skip_input_data = SkipInPieces;
    source_.pub.resync_to_restart = jpeg_resync_to_restart;
    source_.pub.term_source = NothingToDo;
  }

  bool Start() {
    if (!CreateSession(session_)) return false;
    session_.cinfo.src = &source_.pub;
    return ReadSessionHeader(session_) && session_.cinfo.image_height == static_cast<JDIMENSION>(band_.decoded_rows) &&
           StartSession(session_);
  }

  // The rows above the kept ones are decoded for their colour context and dropped; the
  // bottom band reads on to the end marker like a decode of the whole file. Bytes that
  // libjpeg skipped before a marker it had already met are counted, and reported only
  // at a later marker, which a decode of the whole file would meet but this band may
  // not: such a band fails, so that the whole file's decode gives the verdict.
  bool Read(PixelBuffer* pixels) {
    const RowSpan rows{band_.kept_row - band_.first_row, band_.end_row - band_.first_row, band_.kept_row, last_};
    return ReadSessionRows(session_, pixels, rows) && session_.cinfo.marker->discarded_bytes == 0;
  }

 private:
  std::vector<uint8_t> header_;
  JpegBand band_;
  bool last_;
  PiecesSource source_;  // before the session, which reads from it until it is destroyed
  JpegSession session_;
};

}  // namespace

std::vector<JpegBand> PlanJpegBands(const jpeg_decompress_struct& header, std::span<const uint8_t> file,
                                    int threads) {
  if (header.progressive_mode || header.arith_code || header.restart_interval == 0 ||
      header.comps_in_scan != header.num_components || header.src == nullptr) {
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

  const std::vector<int64_t> starts =
      PickStarts(BandStarts(mcu_rows, mcus_per_row, header.restart_interval), mcu_rows, count);
  if (starts.empty()) return {};
  const auto data_start = static_cast<std::size_t>(header.src->next_input_byte - file.data());
  if (data_start > file.size() || FrameHeightOffset(file, data_start) == 0) return {};
  const std::vector<std::size_t> intervals = IntervalStarts(file, data_start);
  const int64_t interval_count = (mcus_per_row * mcu_rows + header.restart_interval - 1) / header.restart_interval;
  if (static_cast<int64_t>(intervals.size()) != interval_count - 1) return {};

  std::vector<JpegBand> bands;
  bands.push_back(JpegBand{0, 0, 0, 0, data_start});
  for (const int64_t row : starts) {
    const auto interval = static_cast<std::size_t>(row * mcus_per_row / header.restart_interval);
    bands.push_back(JpegBand{static_cast<int32_t>(row * mcu_height), static_cast<int32_t>((row + 1) * mcu_height), 0,
                             0, intervals[interval - 1]});
  }
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const bool last = i + 1 == bands.size();
    const int64_t end = last ? height : bands[i + 1].kept_row;
    const int64_t decoded_end = last ? height : std::min(end + mcu_height, height);
    bands[i].end_row = static_cast<int32_t>(end);
    bands[i].decoded_rows = static_cast<int32_t>(decoded_end - bands[i].first_row);
  }
  return bands;
}

bool DecodeJpegBands(std::span<const uint8_t> file, const std::vector<JpegBand>& bands, PixelBuffer* pixels) {
  const std::size_t header_end = bands.front().data_start;
  const std::size_t height_at = FrameHeightOffset(file, header_end);
  std::vector<std::unique_ptr<BandDecoder>> decoders;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    decoders.push_back(std::make_unique<BandDecoder>(file, header_end, height_at, bands[i], i + 1 == bands.size()));
  }
  // The top band starts here, before any other thread: libjpeg-turbo chooses its SIMD
  // routines at the first start, without a lock.
  bool top_ok = decoders.front()->Start();
  std::vector<char> ok(bands.size(), 0);
  {
    WorkerThreads threads;
    for (std::size_t i = 1; i < decoders.size(); ++i) {
      threads.Start([&decoder = *decoders[i], &result = ok[i], pixels] {
        result = decoder.Start() && decoder.Read(pixels);
      });
    }
    top_ok = top_ok && decoders.front()->Read(pixels);
  }
  return top_ok && std::all_of(ok.begin() + 1, ok.end(), [](char band_ok) { return band_ok != 0; });
}

}  // namespace mosaic
