// Cutting a picture into the fragments of a grid without ever holding it whole: its
// rows are read into one row of tiles at a time, that row's tiles are handed to a
// writer on a few threads, and its buffer takes the next row. A source whose bands of
// rows read on their own (a JPEG file with restart markers, a BMP file) reads several
// rows of tiles at once, each in parts on several threads, while the finished rows are
// written. Memory is bounded by a budget of bytes, not by the picture: a row of tiles
// taller than the budget holds is read in bands, and each tile's file written a band
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/grid_layout.h"
#include "platform/formats/file_in_bands.h"
#include "platform/formats/row_source.h"
#include "platform/graphics/pixel_view.h"

namespace mosaic {

// Writes one tile as a whole file at `path`, or raises and leaves no file there.
using TileWriter = std::function<void(const PixelView& tile, const std::string& path)>;

struct StreamedCut {
  int32_t columns = 0;  // a grid that divides the picture evenly
  int32_t rows = 0;
  // The tiles' rectangles, in place of `columns` x `rows` when given: tiles of unequal
  // sizes, apart or overlapping, within the picture. Outlives the cutting.
  const GridLayout* layout = nullptr;
  std::function<std::string(int32_t k)> path_of;  // the file of fragment k, from 0
  TileWriter write;
  // Writes a tile a band of rows at a time when a row of tiles is taller than the
  // budget holds; without it every row of tiles is held whole, whatever the budget.
  const BandedWriting* in_bands = nullptr;
  // Called after each tile's file is complete, from the thread that completed it.
  std::function<void()> written;
  // Called before each read and each write, from the thread about to do it; may raise
  // to stop the cutting (as a stop signal does), which then raises that error.
  std::function<void()> checkpoint;
  int threads = 1;  // at most this many threads read and write; at least 1
  // The bytes the cutting may hold (its rows, its readers' and its open files'
  // memory); 0 for StreamedBudget of the picture.
  int64_t budget = 0;
};

// The budget of a cutting of a picture of `picture_bytes` (in its layout): a fifth of
// it, at least 4 MiB and at most 64 MiB, and never more than the memory available.
int64_t StreamedBudget(int64_t picture_bytes);

// How a cutting reads its picture: `buffers` buffers of `band_rows` rows each, a row of
// tiles in `bands_per_row` bands of at most that height, each band read in `parts`
// parts on at most `readers` threads at once; `bytes` is all the memory that takes.
struct StreamedPlan {
  int32_t buffers = 1;
  int32_t band_rows = 0;
  int32_t bands_per_row = 1;
  int32_t parts = 1;
  int readers = 1;
  int64_t bytes = 0;
};

// The plan CutStreamed follows for `source` and `cut`: whole rows of tiles while they
// fit in the budget (as many at once as help the threads), else bands.
StreamedPlan PlanStreamedCut(const RowSource& source, const StreamedCut& cut);

// Cuts `source` into `cut.columns` x `cut.rows` tiles (or those of `cut.layout`) and
// writes tile k, row by row from the top left, with `cut.write` at `cut.path_of(k)`
// (a view in the source's layout, with its colour profile);
// each tile is the rectangle of the picture the windows' cutting copies (or the
// layout's), pixel for pixel. Rows no tile takes are read only as far as a source read
// in order needs to pass them; rows two rows of tiles share are read again from a
// source read in any order, and kept from the first reading for one read in order. Threads that cannot be started
// leave their work to the others and to the calling thread. The first error (of the
// source or of a writer) stops the cutting; once every thread has stopped it is raised
// here, and tiles written before it stay where they are. Before any row is read, the
// plan's memory is checked against what the system has: EOutOfResources "Not enough
// memory to cut a picture of W × H pixels: it needs …".
void CutStreamed(RowSource& source, const StreamedCut& cut);

}  // namespace mosaic
