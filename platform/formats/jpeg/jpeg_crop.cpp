#include "platform/formats/jpeg/jpeg_crop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_bands.h"
#include "platform/formats/jpeg/jpeg_session.h"
#include "platform/formats/jpeg/turbojpeg_transform.h"
#include "platform/system/worker_threads.h"

// jerror.h after jpeglib.h (through jpeg_session.h), whose configuration decides which
// messages exist; jpegint.h for the decompressor's arrays while it reads.
#include <jerror.h>
#include <jpegint.h>

// libjpeg reports a fatal error by jumping back to the setjmp of the small function
// that called into it (jpeg_session.h); the functions here that set one hold no object
// with a destructor, so the jump skips no clean-up, and the objects around them (the
// session, the encoder) destroy the libjpeg state on every path.

namespace mosaic {

namespace {

// The encoder's own working memory beside the blocks: its tables, its buffers.
constexpr int64_t kEncoderBytes = int64_t{256} << 10;

int64_t RoundUp(int64_t value, int64_t step) { return (value + step - 1) / step * step; }
int64_t DivideUp(int64_t value, int64_t step) { return (value + step - 1) / step; }

// A single component is stored block by block whatever its sampling factors say, and a
// cut writes it with factors of 1 (as jpegtran does); several are interleaved in units
// of the largest factors.
int HorizontalFactor(const jpeg_decompress_struct& cinfo, int component) {
  return cinfo.num_components == 1 ? 1 : cinfo.comp_info[component].h_samp_factor;
}
int VerticalFactor(const jpeg_decompress_struct& cinfo, int component) {
  return cinfo.num_components == 1 ? 1 : cinfo.comp_info[component].v_samp_factor;
}

JpegLayout LayoutOf(const jpeg_decompress_struct& cinfo, std::span<const uint8_t> file) {
  JpegLayout layout;
  layout.head_bytes = cinfo.src->next_input_byte - file.data();
  layout.width = static_cast<int32_t>(cinfo.image_width);
  layout.height = static_cast<int32_t>(cinfo.image_height);
  if (cinfo.num_components > 1) {
    layout.block_width = DCTSIZE * cinfo.max_h_samp_factor;
    layout.block_height = DCTSIZE * cinfo.max_v_samp_factor;
  }
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& component = cinfo.comp_info[c];
    layout.coefficient_bytes += RoundUp(component.width_in_blocks, component.h_samp_factor) *
                                RoundUp(component.height_in_blocks, component.v_samp_factor) *
                                static_cast<int64_t>(sizeof(JBLOCK));
    layout.unit_bytes += int64_t{HorizontalFactor(cinfo, c)} * VerticalFactor(cinfo, c) * sizeof(JBLOCK);
  }
  if (cinfo.restart_interval == 0 && !cinfo.progressive_mode && !cinfo.arith_code) {
    const int64_t mcus_across = DivideUp(layout.width, layout.block_width);
    const int64_t mcu_rows = DivideUp(layout.height, layout.block_height);
    layout.scan_bytes = JpegEntropyScan::WorkingBytes(mcus_across * mcu_rows, mcu_rows);
  }
  return layout;
}

// The Huffman tables of a baseline file code an AC coefficient of at most 10 bits and a
// difference of two DC coefficients of at most 11, which every coefficient of 8-bit
// samples keeps to. A damaged file can decode to larger ones without a warning, and
// libjpeg's encoder then writes a file that does not decode.
bool InRange(const JBLOCK& block) {
  bool in_range = block[0] >= -1024 && block[0] <= 1023;
  for (int i = 1; i < DCTSIZE2; ++i) in_range &= block[i] >= -1023 && block[i] <= 1023;
  return in_range;
}

// The markers a cut copies: the comments and every application marker, whole.
void SaveEveryMarker(j_decompress_ptr cinfo) {
  jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(cinfo, JPEG_APP0 + m, 0xFFFF);
}

// Reads the header and the markers of the whole file.
bool ReadHeader(JpegSession& session, std::span<const uint8_t> file, JpegLayout& layout) {
  j_decompress_ptr cinfo = &session.cinfo;
  if (setjmp(session.errors.jump) != 0) return false;
  jpeg_mem_src(cinfo, file.data(), static_cast<unsigned long>(file.size()));
  SaveEveryMarker(cinfo);
  jpeg_read_header(cinfo, TRUE);
  layout = LayoutOf(*cinfo, file);
  return true;
}

// Every block row of each component of the session's picture, where its decompressor
// keeps it, into rows[c] from the component's block row `first[c]` on; rows[c] is sized
// to the whole picture's rows already.
bool CollectRows(JpegSession& session, jvirt_barray_ptr* arrays, const std::size_t* first,
                 std::vector<JBLOCKROW>* rows) {
  j_decompress_ptr cinfo = &session.cinfo;
  if (setjmp(session.errors.jump) != 0) return false;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const JDIMENSION step = static_cast<JDIMENSION>(cinfo->comp_info[c].v_samp_factor);
    const JDIMENSION height = cinfo->comp_info[c].height_in_blocks;
    if (first[c] + height > rows[c].size()) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    for (JDIMENSION y = 0; y < height; y += step) {
      const JBLOCKARRAY band =
          (*cinfo->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(cinfo), arrays[c], y, step, FALSE);
      for (JDIMENSION k = 0; k < step && y + k < height; ++k) rows[c][first[c] + y + k] = band[k];
    }
  }
  return true;
}

bool StartsWith(const jpeg_marker_struct& marker, const char* prefix, unsigned length) {
  return marker.data_length >= length && std::memcmp(marker.data, prefix, length) == 0;
}

// The EXIF block when it is the file's first marker: the one a cut rewrites.
bool IsFirstExif(const jpeg_marker_struct* first) {
  return first != nullptr && first->marker == JPEG_APP0 + 1 && StartsWith(*first, "Exif\0", 6);
}

// Reads and writes the TIFF numbers of an EXIF block in its own byte order.
class TiffBytes {
 public:
  TiffBytes(uint8_t* data, unsigned length) : data_(data), length_(length) {}
  bool ReadOrder() {
    if (length_ < 12) return false;
    if (data_[0] == 'I' && data_[1] == 'I') big_ = false;
    else if (data_[0] == 'M' && data_[1] == 'M') big_ = true;
    else return false;
    return Get16(2) == 0x2A;
  }
  unsigned Length() const { return length_; }
  unsigned Get16(unsigned at) const {
    return big_ ? (data_[at] << 8 | data_[at + 1]) : (data_[at + 1] << 8 | data_[at]);
  }
  unsigned Get32(unsigned at) const { return big_ ? Get16(at) << 16 | Get16(at + 2) : Get16(at + 2) << 16 | Get16(at); }
  void Put16(unsigned at, unsigned value) {
    data_[at + (big_ ? 0 : 1)] = static_cast<uint8_t>(value >> 8);
    data_[at + (big_ ? 1 : 0)] = static_cast<uint8_t>(value);
  }
  void Put32(unsigned at, unsigned value) {
    Put16(at + (big_ ? 0 : 2), value >> 16);
    Put16(at + (big_ ? 2 : 0), value & 0xFFFF);
  }

 private:
  uint8_t* data_;
  unsigned length_;
  bool big_ = false;
};

// The entry of `tag` in the directory at `offset`, or 0 when it has none (or the block
// ends first); an entry is 12 bytes after the directory's count.
unsigned FindEntry(const TiffBytes& tiff, unsigned offset, unsigned tag, unsigned least_count) {
  if (offset > tiff.Length() - 2) return 0;
  unsigned count = tiff.Get16(offset);
  if (count < least_count) return 0;
  for (unsigned at = offset + 2; count > 0; --count, at += 12) {
    if (at > tiff.Length() - 12) return 0;
    if (tiff.Get16(at) == tag) return at;
  }
  return 0;
}

// The EXIF block names the picture's size in its sub-directory (tags 0xA002 across,
// 0xA003 down); a cut gives them the fragment's size, as 32-bit numbers, as jpegtran
// does. A block that does not read as TIFF is left as it is.
void SetExifSize(uint8_t* data, unsigned length, JDIMENSION width, JDIMENSION height) {
  TiffBytes tiff(data, length);
  // Offsets beyond 16 bits are not followed.
  if (!tiff.ReadOrder() || tiff.Get32(4) > 0xFFFF) return;
  const unsigned sub_entry = FindEntry(tiff, tiff.Get32(4), 0x8769, 1);
  if (sub_entry == 0 || tiff.Get32(sub_entry + 8) > 0xFFFF) return;
  const unsigned sub = tiff.Get32(sub_entry + 8);
  if (sub > length - 2) return;
  unsigned count = tiff.Get16(sub);
  if (count < 2) return;
  for (unsigned at = sub + 2; count > 0; --count, at += 12) {
    if (at > length - 12) return;
    const unsigned tag = tiff.Get16(at);
    if (tag != 0xA002 && tag != 0xA003) continue;
    tiff.Put16(at + 2, 4);  // a 32-bit number
    tiff.Put32(at + 4, 1);  // one of them
    tiff.Put32(at + 8, tag == 0xA002 ? width : height);
  }
}

}  // namespace

struct JpegCoefficients::Source {
  // The picture's header and markers, and its coefficients when it is read in one piece.
  JpegSession session;
  // The decoders of its bands when it is read in bands, each holding its rows' blocks.
  std::vector<std::unique_ptr<JpegBandDecoder>> bands;
  // Every block row of each component, in the decompressors' arrays; a row is written
  // once, before `rows_read` counts it, and only read after.
  std::vector<JBLOCKROW> rows[MAX_COMPONENTS];

  // The reading in one piece tells, between its steps, the rows it has read whole.
  struct Progress {
    jpeg_progress_mgr pub;                         // first: libjpeg calls it with this
    void (*check_scans)(j_common_ptr) = nullptr;  // the session's own hook, kept
    Source* source = nullptr;
    std::size_t collected[MAX_COMPONENTS] = {};  // block rows of each component in `rows`
  } progress;

  std::mutex mutex;
  std::condition_variable more;
  int32_t rows_read = 0;  // the picture's rows whose blocks are all in `rows`
  bool failed = false;
  std::string message;  // why the reading failed
};

namespace {

// Bands of fewer rows of MCUs than this cost more in starting a decoder than they save.
constexpr int32_t kLeastBandMcuRows = 4;

// A file without restart markers is read in bands on this many threads or more: on
// fewer its pre-scan and bands take longer than the reading in one piece, beside which
// the first fragments are encoded (measured with 4800 x 3200 photos).
constexpr int kLeastThreadsWithoutMarkers = 3;

// The file's bytes from `offset`, up to `end` and an end marker there (the end of the
// file for the last band).
JpegChunkAt BandBytes(std::span<const uint8_t> file, std::size_t end) {
  static constexpr uint8_t kEnd[2] = {0xFF, JPEG_EOI};
  return [file, end](std::size_t offset) -> std::span<const uint8_t> {
    if (offset < end) return file.subspan(offset, end - offset);
    if (end < file.size() && offset < end + 2) return {kEnd + (offset - end), 2 - (offset - end)};
    return {};
  };
}

// The rows where the bands start: at intervals of restart markers, about evenly spread
// over `threads` bands; empty when the file has no restart markers at rows of MCUs.
std::vector<JpegBand> CoefficientBands(const JpegBandLayout& bands, const JpegLayout& layout, int threads) {
  const int32_t mcu = layout.block_height;
  const int64_t mcu_rows = (int64_t{layout.height} + mcu - 1) / mcu;
  const int64_t count = std::min<int64_t>(threads, mcu_rows / kLeastBandMcuRows);
  std::vector<int32_t> starts{0};
  for (int64_t k = 1; k < count; ++k) {
    const auto wanted = static_cast<int32_t>(mcu_rows * k / count * mcu);
    // The latest row of MCUs at or above `wanted` that begins an interval.
    const int32_t start = bands.BandFor(wanted + 1, wanted + 1).first_row;
    if (start > starts.back()) starts.push_back(start);
  }
  std::vector<JpegBand> result;
  if (starts.size() < 2) return result;
  starts.push_back(layout.height);
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    // Exactly the rows from one start to the next: no row of context, which
    // coefficients do not need.
    const JpegBand band = bands.BandFor(starts[i] + 1, starts[i + 1] - 1);
    if (band.first_row != starts[i] || band.first_row + band.decoded_rows != starts[i + 1]) return {};
    result.push_back(band);
  }
  return result;
}

// The block rows of each component the reading has completed (those of whole rows of
// MCUs; a picture of several scans completes none before its end) into `rows`, then
// the picture's rows they make counted as read, for the crops waiting on them.
void PublishReadRows(JpegCoefficients::Source& source, j_decompress_ptr cinfo, JDIMENSION units_read) {
  jvirt_barray_ptr* arrays = cinfo->coef->coef_arrays;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& component = cinfo->comp_info[c];
    const auto step = static_cast<JDIMENSION>(component.v_samp_factor);
    const JDIMENSION end = std::min(units_read * step, component.height_in_blocks);
    for (auto y = static_cast<JDIMENSION>(source.progress.collected[c]); y < end; y += step) {
      const JBLOCKARRAY band =
          (*cinfo->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(cinfo), arrays[c], y, step, FALSE);
      for (JDIMENSION k = 0; k < step && y + k < component.height_in_blocks; ++k) source.rows[c][y + k] = band[k];
    }
    source.progress.collected[c] = std::max<std::size_t>(source.progress.collected[c], end);
  }
  const int64_t rows = int64_t{units_read} * cinfo->max_v_samp_factor * DCTSIZE;
  {
    const std::lock_guard<std::mutex> lock(source.mutex);
    source.rows_read = static_cast<int32_t>(std::min<int64_t>(rows, cinfo->image_height));
  }
  source.more.notify_all();
}

// The rows of MCUs read between two counts of the rows read.
constexpr JDIMENSION kPublishedUnits = 16;

// libjpeg's progress hook, called before each step of the reading: after the session's
// own check of the scans, the rows read so far of a picture in one scan.
void ReportRowsRead(j_common_ptr common) {
  auto& progress = *reinterpret_cast<JpegCoefficients::Source::Progress*>(common->progress);
  progress.check_scans(common);
  const auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
  const bool one_scan = !cinfo->progressive_mode && cinfo->comps_in_scan == cinfo->num_components;
  // Every few rows of MCUs: waking the waiting crops at each would slow the reading.
  if (!one_scan || cinfo->input_iMCU_row % kPublishedUnits != 0 || cinfo->input_iMCU_row == 0 ||
      cinfo->coef == nullptr) {
    return;
  }
  PublishReadRows(*progress.source, cinfo, cinfo->input_iMCU_row);
}

// Reads every coefficient in one piece, the rows published as they are read.
bool ReadInOnePiece(JpegCoefficients::Source& source) {
  JpegSession& session = source.session;
  source.progress.pub.progress_monitor = ReportRowsRead;
  source.progress.check_scans = session.progress.progress_monitor;
  source.progress.source = &source;
  session.cinfo.progress = &source.progress.pub;
  jvirt_barray_ptr* arrays = nullptr;
  if (!ReadSessionCoefficients(session, arrays)) return false;
  if (setjmp(session.errors.jump) != 0) return false;
  PublishReadRows(source, &session.cinfo, session.cinfo.total_iMCU_rows);
  return true;
}

// The data of band `i` of `bands`: with restart markers, the file's bytes from the marker
// that begins it up to the one that begins the next (an end marker in its place);
// without them, the data the pre-scan re-makes from the row where it begins up to the
// row where the next begins (and an end marker), the last band's up to the file's end.
JpegChunkAt CoefficientBandData(std::span<const uint8_t> file, const JpegLayout& layout,
                                const std::vector<JpegBand>& bands, std::size_t i) {
  const bool last = i + 1 == bands.size();
  const std::shared_ptr<const JpegEntropyScan>& scan = bands.back().scan;
  if (scan == nullptr) return BandBytes(file, last ? file.size() : bands[i + 1].data_start - 2);
  const JpegEntropyPoint start =
      i == 0 ? JpegEntropyScan::FirstPoint(static_cast<std::size_t>(layout.head_bytes)) : bands[i].point;
  const JpegChunkAt whole = BandBytes(file, file.size());
  return last ? scan->BandData(start, whole) : scan->BandData(start, bands[i + 1].point, whole);
}

// Reads the coefficients in bands on several threads, each band's data as
// CoefficientBandData makes it. False when the file has no such bands or any band fails:
// the file is then read in one piece, which gives the verdict on any damage.
bool ReadInBands(JpegCoefficients::Source& source, std::span<const uint8_t> file, const JpegLayout& layout,
                 int threads) {
  const jpeg_decompress_struct& header = source.session.cinfo;
  if (header.restart_interval == 0 && threads < kLeastThreadsWithoutMarkers) return false;
  const std::span<const uint8_t> head = file.first(static_cast<std::size_t>(layout.head_bytes));
  const std::optional<JpegBandLayout> layout_of_bands =
      JpegBandLayout::Of(header, head, [file] { return BandBytes(file, file.size()); }, file.size(), threads);
  if (!layout_of_bands) return false;
  std::vector<JpegBand> bands = CoefficientBands(*layout_of_bands, layout, threads);
  if (bands.empty()) return false;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    JpegChunkAt data = CoefficientBandData(file, layout, bands, i);
    JpegBand band = bands[i];
    if (band.scan != nullptr || bands.back().scan != nullptr) {
      // The data is re-made already, from its offset 0.
      band.scan = nullptr;
      band.data_start = 0;
    }
    source.bands.push_back(std::make_unique<JpegBandDecoder>(head, std::move(data), band));
  }
  std::vector<char> read(bands.size(), 0);
  RunOnThreads(static_cast<int>(bands.size()), threads, [&](int i) {
    JpegBandDecoder& band = *source.bands[static_cast<std::size_t>(i)];
    jvirt_barray_ptr* arrays = nullptr;
    std::size_t first[MAX_COMPONENTS] = {};
    for (int c = 0; c < header.num_components; ++c) {
      const int32_t units = bands[static_cast<std::size_t>(i)].first_row / layout.block_height;
      first[c] = static_cast<std::size_t>(units) * static_cast<std::size_t>(header.comp_info[c].v_samp_factor);
      if (header.num_components == 1) first[c] = static_cast<std::size_t>(units);
    }
    // Each band fills its own rows of the shared table.
    read[static_cast<std::size_t>(i)] =
        band.ReadCoefficients(arrays) && CollectRows(band.Session(), arrays, first, source.rows);
  });
  if (!std::all_of(read.begin(), read.end(), [](char ok) { return ok != 0; })) return false;
  {
    const std::lock_guard<std::mutex> lock(source.mutex);
    source.rows_read = layout.height;
  }
  source.more.notify_all();
  return true;
}

}  // namespace

namespace {

// One rectangle's encoder and its file, destroyed on every path.
struct Encoder {
  Encoder() = default;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  ~Encoder() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  // Zeroed, so that destroying an encoder whose creation failed frees nothing.
  jpeg_compress_struct cinfo{};
  JpegErrorManager errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

// Copies the blocks of `r` into arrays of the encoder's own, each as large as the
// encoder reads (whole units); false when a coefficient is out of range.
bool CopyBlocks(j_compress_ptr cinfo, const jpeg_decompress_struct& picture, const std::vector<JBLOCKROW>* rows,
                const CropRectangle& r, const JpegLayout& layout, jvirt_barray_ptr* arrays) {
  const int64_t units_across = DivideUp(r.width, layout.block_width);
  const int64_t units_down = DivideUp(r.height, layout.block_height);
  const int max_h = picture.num_components == 1 ? 1 : picture.max_h_samp_factor;
  const int max_v = picture.num_components == 1 ? 1 : picture.max_v_samp_factor;
  for (int c = 0; c < picture.num_components; ++c) {
    const int h = HorizontalFactor(picture, c), v = VerticalFactor(picture, c);
    arrays[c] = (*cinfo->mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, TRUE,
                                                   static_cast<JDIMENSION>(units_across * h),
                                                   static_cast<JDIMENSION>(units_down * v), static_cast<JDIMENSION>(v));
  }
  (*cinfo->mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(cinfo));
  bool in_range = true;
  for (int c = 0; c < picture.num_components; ++c) {
    const int h = HorizontalFactor(picture, c), v = VerticalFactor(picture, c);
    // The blocks the encoder codes; the rest of the last unit it makes up itself.
    const auto across = static_cast<JDIMENSION>(DivideUp(int64_t{r.width} * h, int64_t{max_h} * DCTSIZE));
    const auto down = static_cast<JDIMENSION>(DivideUp(int64_t{r.height} * v, int64_t{max_v} * DCTSIZE));
    const std::size_t left = static_cast<std::size_t>(r.x / layout.block_width) * static_cast<std::size_t>(h);
    const std::size_t top = static_cast<std::size_t>(r.y / layout.block_height) * static_cast<std::size_t>(v);
    const auto height = static_cast<JDIMENSION>(units_down * v);
    for (JDIMENSION y = 0; y < height; y += static_cast<JDIMENSION>(v)) {
      const JBLOCKARRAY band = (*cinfo->mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(cinfo), arrays[c], y,
                                                                 static_cast<JDIMENSION>(v), TRUE);
      for (JDIMENSION k = 0; k < static_cast<JDIMENSION>(v) && y + k < down; ++k) {
        const JBLOCKROW from = rows[c][top + y + k] + left;
        for (JDIMENSION x = 0; x < across; ++x) in_range &= InRange(from[x]);
        std::memcpy(band[k], from, across * sizeof(JBLOCK));
      }
    }
  }
  return in_range;
}

// Writes the picture's markers after those the encoder writes itself: its JFIF and
// Adobe markers are not written twice. `exif` (when not null) replaces the first
// marker's data.
void CopyMarkers(j_compress_ptr cinfo, const jpeg_decompress_struct& picture, const uint8_t* exif) {
  for (const jpeg_marker_struct* m = picture.marker_list; m != nullptr; m = m->next) {
    if (cinfo->write_JFIF_header && m->marker == JPEG_APP0 && StartsWith(*m, "JFIF", 5)) continue;
    if (cinfo->write_Adobe_marker && m->marker == JPEG_APP0 + 14 && StartsWith(*m, "Adobe", 5)) continue;
    const JOCTET* data = m == picture.marker_list && exif != nullptr ? exif : m->data;
    jpeg_write_marker(cinfo, m->marker, data, m->data_length);
  }
}

// Encodes `r` as jpegtran crops it: the picture's parameters (with a single component's
// sampling factors set to 1), the rectangle's size, its blocks, the markers. A
// coefficient out of range stops it before anything is encoded, with `out_of_range`.
bool EncodeCrop(Encoder& encoder, const jpeg_decompress_struct& picture, const std::vector<JBLOCKROW>* rows,
                const CropRectangle& r, const JpegLayout& layout, const uint8_t* exif, bool& out_of_range) {
  j_compress_ptr cinfo = &encoder.cinfo;
  // libjpeg's declarations take the decompressor without const; it is only read.
  const auto source = const_cast<j_decompress_ptr>(&picture);
  jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
  UseErrorHooks(encoder.cinfo, encoder.errors);
  if (setjmp(encoder.errors.jump) != 0) return false;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, &encoder.buffer, &encoder.size);
  jpeg_copy_critical_parameters(source, cinfo);
  if (picture.num_components == 1) cinfo->comp_info[0].h_samp_factor = cinfo->comp_info[0].v_samp_factor = 1;
  cinfo->image_width = static_cast<JDIMENSION>(r.width);
  cinfo->image_height = static_cast<JDIMENSION>(r.height);
  // A file that starts with EXIF has no JFIF marker written before it.
  if (IsFirstExif(picture.marker_list)) cinfo->write_JFIF_header = FALSE;
  if (!CopyBlocks(cinfo, picture, rows, r, layout, arrays)) {
    out_of_range = true;
    return false;
  }
  jpeg_write_coefficients(cinfo, arrays);
  CopyMarkers(cinfo, picture, exif);
  jpeg_finish_compress(cinfo);
  return true;
}

[[noreturn]] void RefuseRectangle(const JpegLayout& layout, const CropRectangle& r) {
  if (r.x % layout.block_width != 0 || r.y % layout.block_height != 0) {
    throw EInvalidGraphic("To crop this JPEG image, x must be a multiple of " + std::to_string(layout.block_width) +
                          " and y must be a multiple of " + std::to_string(layout.block_height) + ".");
  }
  throw EInvalidGraphic("Invalid crop request");
}

}  // namespace

void JpegFileBytes::Free::operator()(unsigned char* data) const { std::free(data); }

JpegLayout ReadJpegLayout(std::span<const uint8_t> file) {
  JpegSession session;
  if (!CreateSession(session) || !ReadFileHeader(session, file)) throw EInvalidGraphic(session.errors.message);
  return LayoutOf(session.cinfo, file);
}

int64_t JpegReadingBytes(const JpegLayout& layout, int threads) {
  if (layout.scan_bytes == 0 || threads < kLeastThreadsWithoutMarkers) return 0;
  return layout.scan_bytes + int64_t{threads} * static_cast<int64_t>(JpegEntropyScan::kBandDataBytes + 64);
}

int64_t JpegCropBytes(const JpegLayout& layout, int32_t width, int32_t height) {
  return DivideUp(width, layout.block_width) * DivideUp(height, layout.block_height) * layout.unit_bytes +
         kEncoderBytes;
}

JpegCoefficients::JpegCoefficients(std::span<const uint8_t> file) : source_(std::make_unique<Source>()), file_(file) {
  JpegSession& session = source_->session;
  if (!CreateSession(session) || !ReadHeader(session, file, layout_)) throw EInvalidGraphic(session.errors.message);
  for (int c = 0; c < session.cinfo.num_components; ++c) {
    source_->rows[c].resize(session.cinfo.comp_info[c].height_in_blocks);
  }
}

void JpegCoefficients::Read(int threads) {
  Source& source = *source_;
  if (threads > 1 && ReadInBands(source, file_, layout_, threads)) return;
  source.bands.clear();
  if (ReadInOnePiece(source)) return;
  {
    const std::lock_guard<std::mutex> lock(source.mutex);
    source.failed = true;
    source.message = source.session.errors.message;
  }
  source.more.notify_all();
  throw EInvalidGraphic(source.session.errors.message);
}

void JpegCoefficients::WaitForRows(int32_t end) const {
  Source& source = *source_;
  std::unique_lock<std::mutex> lock(source.mutex);
  source.more.wait(lock, [&] { return source.rows_read >= end || source.failed; });
  if (source.failed) throw EInvalidGraphic(source.message);
}

JpegCoefficients::~JpegCoefficients() = default;

int JpegCoefficients::BandsRead() const { return std::max<int>(1, static_cast<int>(source_->bands.size())); }

JpegFileBytes JpegCoefficients::Crop(const CropRectangle& rectangle) const {
  const JpegLayout& layout = layout_;
  CropRectangle r = rectangle;
  if (r.x % layout.block_width != 0 || r.y % layout.block_height != 0 || r.x < 0 || r.y < 0 ||
      r.x >= layout.width || r.y >= layout.height || r.width < 0 || r.height < 0) {
    RefuseRectangle(layout, r);
  }
  // As jpegtran: a side of 0 or one past the picture's edge reaches that edge.
  if (r.width == 0 || r.width > layout.width - r.x) r.width = layout.width - r.x;
  if (r.height == 0 || r.height > layout.height - r.y) r.height = layout.height - r.y;

  WaitForRows(r.y + r.height);
  const jpeg_decompress_struct& picture = source_->session.cinfo;
  // The EXIF block is rewritten with the fragment's size in a copy of its own: the
  // picture's is shared by every thread.
  std::vector<uint8_t> exif;
  if (IsFirstExif(picture.marker_list) &&
      (r.width != layout.width || r.height != layout.height)) {
    exif.assign(picture.marker_list->data, picture.marker_list->data + picture.marker_list->data_length);
    SetExifSize(exif.data() + 6, static_cast<unsigned>(exif.size() - 6), static_cast<JDIMENSION>(r.width),
                static_cast<JDIMENSION>(r.height));
  }
  Encoder encoder;
  bool out_of_range = false;
  if (!EncodeCrop(encoder, picture, source_->rows, r, layout, exif.empty() ? nullptr : exif.data(), out_of_range)) {
    // libjpeg's own words for such a coefficient.
    if (out_of_range) throw EInvalidGraphic(kCoefficientOutOfRange);
    throw EInvalidGraphic(encoder.errors.message);
  }
  JpegFileBytes bytes(encoder.buffer, encoder.size);
  encoder.buffer = nullptr;
  return bytes;
}

std::vector<JpegFileBytes> CropJpeg(std::span<const uint8_t> file, std::span<const CropRectangle> rectangles,
                                    int threads) {
  JpegCoefficients coefficients(file);
  std::vector<JpegFileBytes> files(rectangles.size());
  // The reading first, then each rectangle: a thread that takes a rectangle waits only
  // for the reading, which another thread (or the calling one) took before.
  std::vector<std::exception_ptr> failures(rectangles.size() + 1);
  std::atomic<bool> failed{false};
  RunOnThreads(static_cast<int>(rectangles.size()) + 1, std::max(threads, 1), [&](int k) {
    if (failed) return;
    try {
      if (k == 0) {
        coefficients.Read(threads);
      } else {
        files[static_cast<std::size_t>(k - 1)] = coefficients.Crop(rectangles[static_cast<std::size_t>(k - 1)]);
      }
    } catch (...) {
      failures[static_cast<std::size_t>(k)] = std::current_exception();
      failed = true;
    }
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return files;
}

}  // namespace mosaic
