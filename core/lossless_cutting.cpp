#include "core/lossless_cutting.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/grid_rules.h"
#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_crop.h"
#include "platform/memory/available_memory.h"
#include "platform/system/file_replacer.h"
#include "platform/system/files.h"
#include "platform/system/worker_threads.h"

namespace mosaic {

namespace {

constexpr std::string_view kRefusal = "Cannot cut JPEG fragments without loss: ";

// Each thread reads the whole picture's coefficients once (TurboJPEG reads no part of
// a picture alone), so more threads buy little time and cost a copy each.
constexpr int kMostCroppingThreads = 4;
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

// The rows of fragments from `first` to `end`, each fragment's rectangle in order.
std::vector<CropRectangle> BandRectangles(const JpegLayout& layout, int32_t columns, int32_t rows, int32_t first,
                                          int32_t end) {
  const int32_t width = layout.width / columns, height = layout.height / rows;
  std::vector<CropRectangle> rectangles;
  for (int32_t row = first; row < end; ++row) {
    for (int32_t column = 0; column < columns; ++column) {
      rectangles.push_back({column * width, row * height, width, height});
    }
  }
  return rectangles;
}

// The threads to read the coefficients on: as many as fit in memory beside each other,
// at least one, which must fit.
int CroppingThreads(const JpegLayout& layout, int32_t rows, int threads) {
  const std::string purpose = "for the coefficients of a picture of " + Times(layout.width, layout.height) + " pixels";
  CheckMemoryFits(layout.coefficient_bytes, purpose);
  int fitting = std::clamp(std::min(threads, kMostCroppingThreads), 1, static_cast<int>(rows));
  for (; fitting > 1; --fitting) {
    try {
      CheckMemoryFits(layout.coefficient_bytes * fitting, purpose);
      break;
    } catch (const EOutOfResources&) {
    }
  }
  return fitting;
}

void WriteWhole(const std::string& path, std::span<const uint8_t> bytes) {
  FileReplacer file(path, bytes.size());
  file.Write(bytes);
  file.Commit();
}

// What one band of rows gave: its files, or the error that stopped it.
struct BandResult {
  std::vector<JpegFileBytes> files;
  std::exception_ptr error;
};

}  // namespace

LosslessJpegCut::LosslessJpegCut(const std::string& picture) : file_(ReadWholeFileContents(picture)) {
  const std::span<const uint8_t> file = file_.Bytes();
  if (file.size() < 3 || file[0] != 0xFF || file[1] != 0xD8 || file[2] != 0xFF) Refuse("the picture is not a JPEG file");
  try {
    layout_ = ReadJpegLayout(file);
  } catch (const EInvalidGraphic& e) {
    Refuse(e.what());
  }
}

void LosslessJpegCut::CutInto(int32_t columns, int32_t rows, std::span<const std::string> paths, int threads,
                              const std::function<void()>& written) const {
  const std::span<const uint8_t> file = file_.Bytes();
  const JpegLayout& layout = layout_;
  if (columns < 1 || rows < 1 || layout.width % columns != 0 || layout.height % rows != 0) {
    Refuse("a picture of " + Times(layout.width, layout.height) + " pixels does not divide into " +
           Times(columns, rows) + " fragments");
  }
  CheckBlocks(layout, columns, rows);
  if (paths.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {
    throw EConvertError("Cannot cut JPEG fragments: " + std::to_string(paths.size()) + " file names for " +
                        Times(columns, rows) + " fragments");
  }

  // Every band is cut into memory before any file is written, so a damaged picture
  // leaves no file.
  const int bands = CroppingThreads(layout, rows, threads);
  std::vector<BandResult> results(static_cast<std::size_t>(bands));
  const auto band_end = [&](int band) { return static_cast<int32_t>(int64_t{rows} * band / bands); };
  RunOnThreads(bands, bands, [&](int band) {
    BandResult& result = results[static_cast<std::size_t>(band)];
    try {
      result.files = CropJpeg(file, BandRectangles(layout, columns, rows, band_end(band), band_end(band + 1)));
    } catch (...) {
      result.error = std::current_exception();
    }
  });
  for (const BandResult& result : results) {
    if (!result.error) continue;
    try {
      std::rethrow_exception(result.error);
    } catch (const EInvalidGraphic& e) {
      Refuse(e.what());
    }
  }

  std::vector<std::span<const uint8_t>> tiles;
  for (const BandResult& result : results) {
    for (const JpegFileBytes& tile : result.files) tiles.push_back(tile.Bytes());
  }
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
