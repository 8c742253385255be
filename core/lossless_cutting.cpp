#include "core/lossless_cutting.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/grid_rules.h"
#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_crop.h"
#include "platform/formats/jpeg/jpeg_exif.h"
#include "platform/memory/available_memory.h"
#include "platform/system/file_reader.h"
#include "platform/system/file_replacer.h"
#include "platform/system/files.h"
#include "platform/system/worker_threads.h"

namespace mosaic {

namespace {

constexpr std::string_view kRefusal = "Cannot cut JPEG fragments without loss: ";

// Files are created by at most this many threads at once: more only wait on the
// folder's lock.
constexpr int kMostWritingThreads = 4;

[[noreturn]] void Refuse(const std::string& reason) { throw EInvalidGraphic(std::string(kRefusal) + reason); }

std::string Times(int64_t a, int64_t b) { return std::to_string(a) + " × " + std::to_string(b); }

// The grids to offer instead of `columns` x `rows`, or why there are none.
std::string NearestGrids(const JpegLayout& layout, int32_t columns, int32_t rows) {
  if (NearestCounts(layout.width, columns, layout.block_width).empty()) {
    return "its width of " + std::to_string(layout.width) + " pixels divides into no columns of whole blocks";
  }
  if (NearestCounts(layout.height, rows, layout.block_height).empty()) {
    return "its height of " + std::to_string(layout.height) + " pixels divides into no rows of whole blocks";
  }
  std::string grids;
  for (const Grid& grid :
       mosaic::NearestGrids(layout.width, layout.height, {columns, rows}, layout.block_width, layout.block_height)) {
    grids += (grids.empty() ? "" : ", ") + Times(grid.columns, grid.rows);
  }
  return "the nearest grids that are: " + grids;
}

void CheckBlocks(const JpegLayout& layout, int32_t columns, int32_t rows) {
  if (CountWorks(layout.width, columns, layout.block_width) && CountWorks(layout.height, rows, layout.block_height)) {
    return;
  }
  Refuse("fragments of " + Times(layout.width / columns, layout.height / rows) + " pixels are not whole blocks of " +
         Times(layout.block_width, layout.block_height) + " pixels, the picture's sampling; " +
         NearestGrids(layout, columns, rows));
}

// "across" or "down", for the side a value of a grid lies along.
const char* AxisName(bool across) { return across ? "across" : "down"; }

// The multiples of `block` nearest to `value` (the value below, the one above; from
// `least` on), as "0, 16".
std::string NearestMultiples(int32_t value, int32_t block, int32_t least) {
  const int64_t below = int64_t{value} / block * block;
  std::string nearest;
  if (below >= least) nearest = std::to_string(below);
  return nearest + (nearest.empty() ? "" : ", ") + std::to_string(below + block);
}

// Refuses `what` of `value` pixels along a side whose blocks are `block` pixels, unless
// it is a multiple of them.
void CheckWholeBlocks(const std::string& what, int32_t value, int32_t block, bool across, const JpegLayout& layout,
                      int32_t least) {
  if (value % block == 0) return;
  Refuse(what + " of " + std::to_string(value) + " pixels " + AxisName(across) + " is not whole blocks of " +
         std::to_string(block) + " pixels (the picture's sampling has blocks of " +
         Times(layout.block_width, layout.block_height) + " pixels); the nearest that are: " +
         NearestMultiples(value, block, least));
}

// Every tile of one side starts on a block and ends on one or at the picture's edge.
void CheckSpans(const std::vector<GridSpan>& spans, const std::vector<GridSpan>& cells, int32_t side, int32_t block,
                bool across, const JpegLayout& layout) {
  for (std::size_t k = 0; k < spans.size(); ++k) {
    if (spans[k].start % block == 0 && (spans[k].End() % block == 0 || spans[k].End() == side)) continue;
    CheckWholeBlocks("the tiles' side", cells[k].size, block, across, layout, block);
    // Whole tiles whose start or end still misses the blocks: the remainder's tile.
    Refuse("the tile at " + std::to_string(spans[k].start) + " pixels " + AxisName(across) + ", " +
           std::to_string(spans[k].size) + " pixels long, does not lie on whole blocks of " + std::to_string(block) +
           " pixels");
  }
}

// What a cut on `threads` threads holds at its peak, beside the picture's file (already
// read): one reading of every coefficient of the picture, shared by the threads, with
// what that reading holds beside them; each thread's copy of the blocks of the largest
// fragment it encodes; and the fragments' files, every one held until all are cut, in
// buffers that double as they grow (so up to twice their bytes), each with a copy of the
// picture's markers. Tiles that overlap cover some pixels more than once: their files
// grow by `covered`, the times the tiles cover the picture (at least 1).
int64_t CutBytes(const JpegLayout& layout, const GridLayout& grid, int64_t file_bytes, int threads,
                 long double covered) {
  int32_t widest = 0, tallest = 0;
  for (const GridSpan& column : grid.columns) widest = std::max(widest, column.size);
  for (const GridSpan& row : grid.rows) tallest = std::max(tallest, row.size);
  const int64_t fragments = int64_t{grid.ColumnCount()} * grid.RowCount();
  const int64_t files = static_cast<int64_t>(static_cast<long double>(file_bytes) * covered) +
                        fragments * (layout.head_bytes + 1024);
  return layout.coefficient_bytes + JpegReadingBytes(layout, threads) +
         int64_t{threads} * JpegCropBytes(layout, widest, tallest) + 2 * files;
}

// The times the tiles of `grid` cover the picture's pixels, at least 1: more when they
// overlap. Where a margin or spacing leaves pixels out the cut is taken to cost as
// much as the whole picture, since coded bytes spread unevenly over the pixels.
long double Covered(const GridLayout& grid) {
  int64_t widths = 0, heights = 0;
  for (const GridSpan& column : grid.columns) widths += column.size;
  for (const GridSpan& row : grid.rows) heights += row.size;
  const long double covered = static_cast<long double>(widths) * static_cast<long double>(heights) /
                              (static_cast<long double>(grid.width) * static_cast<long double>(grid.height));
  return std::max<long double>(1, covered);
}

// The threads to encode the fragments on: as many as fit in memory beside each other
// (at most one a fragment), at least one, which must fit.
int EncodingThreads(const JpegLayout& layout, const GridLayout& grid, int64_t file_bytes, int threads) {
  const std::string purpose = "to cut a picture of " + Times(layout.width, layout.height) + " pixels without loss";
  const long double covered = Covered(grid);
  const int64_t fragments = int64_t{grid.ColumnCount()} * grid.RowCount();
  int fitting = static_cast<int>(std::clamp<int64_t>(threads, 1, fragments));
  for (; fitting > 1; --fitting) {
    try {
      CheckMemoryFits(CutBytes(layout, grid, file_bytes, fitting, covered), purpose);
      return fitting;
    } catch (const EOutOfResources&) {
    }
  }
  CheckMemoryFits(CutBytes(layout, grid, file_bytes, 1, covered), purpose);
  return 1;
}

void WriteWhole(const std::string& path, std::span<const uint8_t> bytes) {
  FileReplacer file(path, bytes.size());
  file.Write(bytes);
  file.Commit();
}

}  // namespace

namespace {

// The whole file, once its first bytes show a JPEG file: any other is refused before
// it is read. A pipe, or "-" for standard input, is read to its end.
FileContents JpegFileContents(const std::string& picture) {
  FileReader reader(picture, StreamReading::kInOrder);
  std::array<uint8_t, 3> start{};
  if (reader.ReadUpTo(0, start) < start.size() || start[0] != 0xFF || start[1] != 0xD8 || start[2] != 0xFF) {
    Refuse("the picture is not a JPEG file");
  }
  return reader.TakeWhole();
}

}  // namespace

LosslessJpegCut::LosslessJpegCut(const std::string& picture) : LosslessJpegCut(JpegFileContents(picture)) {}

LosslessJpegCut::LosslessJpegCut(FileContents contents) : file_(std::move(contents)) {
  const std::span<const uint8_t> file = file_.Bytes();
  if (file.size() < 3 || file[0] != 0xFF || file[1] != 0xD8 || file[2] != 0xFF) Refuse("the picture is not a JPEG file");
  try {
    layout_ = ReadJpegLayout(file);
  } catch (const EInvalidGraphic& e) {
    Refuse(e.what());
  }
}

int LosslessJpegCut::Orientation() const { return JpegOrientation(file_.Bytes()); }

void LosslessJpegCut::CutInto(int32_t columns, int32_t rows, std::span<const std::string> paths, int threads,
                              const std::function<void()>& written) const {
  const JpegLayout& layout = layout_;
  if (columns < 1 || rows < 1 || layout.width % columns != 0 || layout.height % rows != 0) {
    Refuse("a picture of " + Times(layout.width, layout.height) + " pixels does not divide into " +
           Times(columns, rows) + " fragments");
  }
  CheckBlocks(layout, columns, rows);
  CutRectangles(PlainLayout(layout.width, layout.height, columns, rows), paths, threads, written);
}

void LosslessJpegCut::CutInto(const GridLayout& grid, const GridOptions& options, std::span<const std::string> paths,
                              int threads, const std::function<void()>& written) const {
  const JpegLayout& layout = layout_;
  if (grid.width != layout.width || grid.height != layout.height) {
    throw EConvertError("Cannot cut JPEG fragments: a grid laid out for " + Times(grid.width, grid.height) +
                        " pixels on a picture of " + Times(layout.width, layout.height));
  }
  CheckWholeBlocks("the margin", options.margin_x, layout.block_width, true, layout, 0);
  CheckWholeBlocks("the margin", options.margin_y, layout.block_height, false, layout, 0);
  CheckWholeBlocks("the spacing", options.spacing_x, layout.block_width, true, layout, 0);
  CheckWholeBlocks("the spacing", options.spacing_y, layout.block_height, false, layout, 0);
  CheckWholeBlocks("the overlap", options.overlap, layout.block_width, true, layout, 0);
  CheckWholeBlocks("the overlap", options.overlap, layout.block_height, false, layout, 0);
  CheckSpans(grid.columns, grid.cell_columns, layout.width, layout.block_width, true, layout);
  CheckSpans(grid.rows, grid.cell_rows, layout.height, layout.block_height, false, layout);
  CutRectangles(grid, paths, threads, written);
}

void LosslessJpegCut::CutRectangles(const GridLayout& grid, std::span<const std::string> paths, int threads,
                                    const std::function<void()>& written) const {
  const std::span<const uint8_t> file = file_.Bytes();
  const JpegLayout& layout = layout_;
  const int32_t columns = grid.ColumnCount(), rows = grid.RowCount();
  if (paths.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {
    throw EConvertError("Cannot cut JPEG fragments: " + std::to_string(paths.size()) + " file names for " +
                        Times(columns, rows) + " fragments");
  }

  // Every fragment is cut into memory before any file is written, so a damaged picture
  // leaves no file: the coefficients read once, then the fragments encoded from them on
  // every thread that fits.
  const int encoding = EncodingThreads(layout, grid, static_cast<int64_t>(file.size()), threads);
  std::vector<CropRectangle> rectangles;
  rectangles.reserve(paths.size());
  for (const GridSpan& down : grid.rows) {
    for (const GridSpan& across : grid.columns) rectangles.push_back({across.start, down.start, across.size, down.size});
  }
  std::vector<JpegFileBytes> files;
  try {
    files = CropJpeg(file, rectangles, encoding);
  } catch (const EInvalidGraphic& e) {
    Refuse(e.what());
  }

  std::vector<std::span<const uint8_t>> tiles;
  for (const JpegFileBytes& tile : files) tiles.push_back(tile.Bytes());
  // The files are written on a few threads, each taking the next number; the first
  // failure in the order of the numbers is the one raised, the other files written,
  // unless `written` raised: then no file is begun after it.
  std::vector<std::exception_ptr> failures(tiles.size());
  std::atomic<bool> stopped{false};
  RunOnThreads(static_cast<int>(tiles.size()), std::clamp(threads, 1, kMostWritingThreads), [&](int k) {
    if (stopped) return;
    try {
      WriteWhole(paths[static_cast<std::size_t>(k)], tiles[static_cast<std::size_t>(k)]);
    } catch (...) {
      failures[static_cast<std::size_t>(k)] = std::current_exception();
      return;
    }
    try {
      if (written) written();
    } catch (...) {
      failures[static_cast<std::size_t>(k)] = std::current_exception();
      stopped = true;
    }
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace mosaic
