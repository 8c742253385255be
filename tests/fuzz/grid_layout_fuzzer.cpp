// Fuzzes the grids of margins, spacing, overlap and a remainder: from the input's bytes
// a small picture, a grid by counts or by tile size and its options. Every tile that
// LayOutGrid lays out lies inside the picture, holds its cell, and is its cell widened
// by the overlap within the picture; the streamed cutting of a picture whose pixels
// tell their own place, read in order or in any order, on one to three threads, whole
// or (under a budget of a byte) in bands of one row, hands the writer each tile once
// with exactly the pixels of its rectangle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/grid_layout.h"
#include "core/streamed_cutting.h"

using namespace mosaic;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "grid layout fuzzer: %s\n", what.c_str());
  std::abort();
}

// The pixel at (x, y) of the picture: its place, so that a misplaced byte shows.
uint8_t Channel(int32_t x, int32_t y, int c) { return static_cast<uint8_t>(c == 0 ? x : c == 1 ? y : x * 7 + y * 13); }

class PlaceSource : public RowSource {
 public:
  PlaceSource(int32_t width, int32_t height, bool any_order) : width_(width), height_(height), any_order_(any_order) {}
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  bool AnyOrder() const override { return any_order_; }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    if (first < 0 || end > height_ || first > end) Fail("rows read outside the picture");
    if (!any_order_) {
      if (first != next_) Fail("rows read out of order from a source read in order");
      next_ = end;
    }
    for (int32_t y = first; y < end; ++y) {
      uint8_t* row = into + stride * static_cast<std::size_t>(y - first);
      for (int32_t x = 0; x < width_; ++x) {
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = Channel(x, y, c);
      }
    }
  }

 private:
  int32_t width_, height_;
  bool any_order_;
  int32_t next_ = 0;
};

// What the writers compare with: one input at a time.
const GridLayout* laid_out = nullptr;
std::vector<int> written_times;

GridSpan SpanOf(const std::vector<GridSpan>& spans, int32_t k) { return spans[static_cast<std::size_t>(k)]; }

void CheckRows(int32_t k, const PixelView& rows, int32_t first_row) {
  const int32_t columns = laid_out->ColumnCount();
  const GridSpan across = SpanOf(laid_out->columns, k % columns), down = SpanOf(laid_out->rows, k / columns);
  if (rows.width != across.size || first_row < 0 || first_row + rows.height > down.size) {
    Fail("tile " + std::to_string(k) + " has another size");
  }
  for (int32_t y = 0; y < rows.height; ++y) {
    for (int32_t x = 0; x < rows.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        if (rows.Row(y)[x * 3 + c] != Channel(across.start + x, down.start + first_row + y, c)) {
          Fail("tile " + std::to_string(k) + " has another pixel");
        }
      }
    }
  }
}

void WriteWhole(const PixelView& tile, const std::string& path) {
  const int32_t k = std::stoi(path);
  if (tile.height != SpanOf(laid_out->rows, k / laid_out->ColumnCount()).size) Fail("a tile of another height");
  CheckRows(k, tile, 0);
  ++written_times[static_cast<std::size_t>(k)];
}

class CheckedBands : public FileInBands {
 public:
  CheckedBands(int32_t k, int32_t height) : k_(k), seen_(static_cast<std::size_t>(height), false) {}
  void WriteBand(const PixelView& band, int32_t first_row) override {
    CheckRows(k_, band, first_row);
    for (int32_t y = first_row; y < first_row + band.height; ++y) {
      if (seen_[static_cast<std::size_t>(y)]) Fail("a row written twice");
      seen_[static_cast<std::size_t>(y)] = true;
    }
  }
  void Park() override {}
  void Commit() override {
    for (const bool row : seen_) {
      if (!row) Fail("a tile committed with a row missing");
    }
    ++written_times[static_cast<std::size_t>(k_)];
  }

 private:
  int32_t k_;
  std::vector<bool> seen_;
};

std::unique_ptr<FileInBands> OpenChecked(const std::string& path, int32_t width, int32_t height) {
  const int32_t k = std::stoi(path);
  const int32_t columns = laid_out->ColumnCount();
  if (width != SpanOf(laid_out->columns, k % columns).size || height != SpanOf(laid_out->rows, k / columns).size) {
    Fail("a tile opened at another size");
  }
  return std::make_unique<CheckedBands>(k, height);
}

int64_t NoOpenBytes(int32_t) { return 0; }
const BandedWriting kChecked{OpenChecked, false, NoOpenBytes};

// Each side: spans inside it, each holding its cell widened by the overlap.
void CheckSide(const std::vector<GridSpan>& spans, const std::vector<GridSpan>& cells, int32_t side, int32_t overlap) {
  if (spans.size() != cells.size() || spans.empty()) Fail("spans and cells differ in number");
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const GridSpan& cell = cells[k];
    if (cell.size < 1 || cell.start < 0 || cell.End() > side) Fail("a cell outside the picture");
    if (k > 0 && cell.start < cells[k - 1].End()) Fail("cells that overlap");
    const int32_t start = std::max(0, cell.start - overlap);
    const int32_t end = static_cast<int32_t>(std::min<int64_t>(side, int64_t{cell.End()} + overlap));
    if (spans[k].start != start || spans[k].End() != end) Fail("a tile that is not its cell and overlap");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  const int32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
  GridRequest request{(data[2] & 1) != 0, 1 + data[3] % 24, 1 + data[4] % 24};
  GridOptions options;
  options.margin_x = data[5] % 12;
  options.margin_y = data[6] % 12;
  options.spacing_x = data[7] % 8;
  options.spacing_y = data[8] % 8;
  options.overlap = data[9] % 10;
  options.remainder = static_cast<GridRemainder>(data[10] % 3);
  const std::optional<GridLayout> layout = LayOutGrid(width, height, request, options);
  if (!layout) return 0;
  if (layout->width != width || layout->height != height) Fail("a layout of another picture");
  CheckSide(layout->columns, layout->cell_columns, width, options.overlap);
  CheckSide(layout->rows, layout->cell_rows, height, options.overlap);

  PlaceSource source(width, height, (data[11] & 1) != 0);
  laid_out = &*layout;
  written_times.assign(static_cast<std::size_t>(layout->ColumnCount() * layout->RowCount()), 0);
  StreamedCut cut;
  cut.layout = &*layout;
  cut.columns = layout->ColumnCount();
  cut.rows = layout->RowCount();
  cut.threads = 1 + (data[11] >> 1) % 3;
  cut.budget = (data[11] & 8) != 0 ? 1 : 0;
  cut.path_of = [](int32_t k) { return std::to_string(k); };
  cut.write = WriteWhole;
  cut.in_bands = &kChecked;
  CutStreamed(source, cut);
  for (const int times : written_times) {
    if (times != 1) Fail("a tile written " + std::to_string(times) + " times");
  }
  laid_out = nullptr;
  return 0;
}
