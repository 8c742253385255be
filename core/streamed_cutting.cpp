#include "core/streamed_cutting.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/rows_in_order.h"
#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/memory/available_memory.h"
#include "platform/system/worker_threads.h"

namespace mosaic {

namespace {

// Rows of tiles held at once: a sixth of the rows, at least two (one read while the
// other is written) and at most four, so that memory stays a small part of the picture.
constexpr int32_t kMostBuffers = 4;
constexpr int32_t kRowsPerBuffer = 6;

// A part of a row of tiles read on its own costs its reader about two rows of JPEG MCUs
// of context; parts smaller than this cost more than the threads save.
constexpr int32_t kMinPartRows = 48;

// Creating files in one folder scales to about four threads; more wait for each other
// on the folder's lock in the file system, spinning on processors the readers need.
constexpr int kMostWriters = 4;

// Tiles written in bands keep their files open between bands; past this many at once
// each gives up its descriptor between bands, so that no limit on open files is met.
constexpr int64_t kMostOpenFiles = 64;

constexpr int64_t kMinBudget = int64_t{4} << 20;
constexpr int64_t kMaxBudget = int64_t{64} << 20;

struct Shape {
  int64_t stride = 0;
  int32_t tile_height = 0;
  int32_t tile_width = 0;
  int32_t rows = 0;
  int32_t columns = 0;
  int64_t read_bytes = 0;  // one reader's working memory
  int64_t held_bytes = 0;  // the source's own
};

// The memory of a plan: its buffers, its readers at work and, for tiles written in
// bands, the open files of the rows of tiles its buffers can span at once.
int64_t PlanBytes(const Shape& shape, const StreamedCut& cut, const StreamedPlan& plan) {
  int64_t bytes = int64_t{plan.buffers} * plan.band_rows * shape.stride + plan.readers * shape.read_bytes +
                  shape.held_bytes;
  if (plan.bands_per_row > 1 && cut.in_bands != nullptr) {
    const int64_t spanned = std::min<int64_t>(shape.rows, (plan.buffers - 1) / plan.bands_per_row + 2);
    bytes += spanned * shape.columns * cut.in_bands->open_bytes(shape.tile_width);
  }
  return bytes;
}

// Parts of a band of `band_rows` rows, so that `threads` threads can read `buffers`
// buffers at once, none of fewer than kMinPartRows rows.
int32_t PartsFor(int32_t band_rows, int32_t buffers, int threads) {
  return std::clamp((threads + buffers - 1) / buffers, 1, std::max(1, band_rows / kMinPartRows));
}

// Whole rows of tiles, as many buffers as the rule above gives and the budget holds
// (down to `fewest`), the readers lowered first: a reader fewer costs less time than a
// buffer fewer. The smallest plan tried when none fits.
StreamedPlan WholeRows(const Shape& shape, const StreamedCut& cut, bool any_order, int64_t budget, int32_t fewest) {
  const int32_t most = std::min(shape.rows, kMostBuffers);
  const int32_t wanted = std::clamp(shape.rows / kRowsPerBuffer, std::min<int32_t>(shape.rows, 2), most);
  StreamedPlan plan;
  for (int32_t buffers = wanted; buffers >= std::min(fewest, wanted); --buffers) {
    plan = StreamedPlan{buffers, shape.tile_height, 1, 1, 1, 0};
    if (any_order) {
      plan.parts = PartsFor(shape.tile_height, buffers, cut.threads);
      plan.readers = cut.threads;
    }
    for (;; --plan.readers) {
      plan.bytes = PlanBytes(shape, cut, plan);
      if (plan.bytes <= budget || plan.readers == 1) break;
    }
    if (plan.bytes <= budget) return plan;
  }
  return plan;
}

// Bands of a row of tiles as tall as the budget lets a few buffers be: four for a source
// read in any order (two when their bands would be too short to split), two for one read
// in order, one read while the other is written.
StreamedPlan Bands(const Shape& shape, const StreamedCut& cut, bool any_order, int64_t budget) {
  StreamedPlan plan;
  for (const int32_t buffers : {any_order ? kMostBuffers : 2, 2}) {
    plan.buffers = buffers;
    plan.readers = any_order ? std::min(cut.threads, buffers * 2) : 1;
    // The open files of a plan in bands do not depend on the band's height.
    StreamedPlan empty = plan;
    empty.band_rows = 0;
    empty.bands_per_row = 2;
    const int64_t room = budget - PlanBytes(shape, cut, empty);
    plan.band_rows = static_cast<int32_t>(std::clamp<int64_t>(room / (buffers * shape.stride), 1, shape.tile_height));
    if (plan.band_rows >= 2 * kMinPartRows) break;
  }
  plan.bands_per_row = (shape.tile_height + plan.band_rows - 1) / plan.band_rows;
  plan.band_rows = (shape.tile_height + plan.bands_per_row - 1) / plan.bands_per_row;
  plan.parts = any_order ? PartsFor(plan.band_rows, plan.buffers, cut.threads) : 1;
  plan.readers = any_order ? std::min(plan.readers, plan.buffers * plan.parts) : 1;
  for (;; --plan.readers) {
    plan.bytes = PlanBytes(shape, cut, plan);
    if (plan.bytes <= budget || plan.readers == 1) break;
  }
  return plan;
}

// The cut's tiles: its layout, or the plain grid of its counts.
GridLayout LayoutOf(const RowSource& source, const StreamedCut& cut) {
  return cut.layout != nullptr ? *cut.layout : PlainLayout(source.Width(), source.Height(), cut.columns, cut.rows);
}

int32_t Largest(const std::vector<GridSpan>& spans) {
  int32_t largest = 0;
  for (const GridSpan& span : spans) largest = std::max(largest, span.size);
  return largest;
}

// A source read in order whose rows the layout does not take one after another is read
// through a copy of its last rows (core/rows_in_order.h), which its memory includes.
bool ReadsInOrderCopy(const RowSource& source, const GridLayout& layout) {
  return !source.AnyOrder() && NeedsRowsInOrder(layout);
}

Shape ShapeOf(const RowSource& source, const GridLayout& layout) {
  int64_t held = source.HeldBytes();
  if (ReadsInOrderCopy(source, layout)) held += RowsInOrder::KeptBytes(source, RowsReadAgain(layout));
  return {static_cast<int64_t>(source.Stride()), Largest(layout.rows), Largest(layout.columns), layout.RowCount(),
          layout.ColumnCount(), source.ReadBytes(), held};
}

// The reader of the rows of a cut: the source itself, or a copy of its last rows over it.
std::unique_ptr<RowSource> InOrderCopy(RowSource& source, const GridLayout& layout) {
  if (!ReadsInOrderCopy(source, layout)) return nullptr;
  return std::make_unique<RowsInOrder>(source, RowsReadAgain(layout));
}

StreamedPlan PlanFor(const RowSource& source, const StreamedCut& cut, const GridLayout& layout);

// The bands of each row of tiles, from the top: `bands_per_row` for the tallest, and as
// many of at most `band_rows` rows for a shorter one; the first band of each row, and
// the count of all after the last.
std::vector<int64_t> FirstBands(const GridLayout& layout, const StreamedPlan& plan) {
  const int32_t tallest = Largest(layout.rows);
  std::vector<int64_t> first{0};
  for (const GridSpan& row : layout.rows) {
    const int32_t bands = row.size == tallest ? plan.bands_per_row
                                              : std::max(1, (row.size + plan.band_rows - 1) / plan.band_rows);
    first.push_back(first.back() + bands);
  }
  return first;
}

class Cutter {
 public:
  Cutter(RowSource& source, const StreamedCut& cut)
      : layout_(LayoutOf(source, cut)),
        copy_(InOrderCopy(source, layout_)),
        source_(copy_ != nullptr ? *copy_ : source),
        cut_(cut),
        columns_(layout_.ColumnCount()),
        stride_(source.Stride()),
        plan_(PlanFor(source, cut, layout_)),
        first_bands_(FirstBands(layout_, plan_)),
        bands_(first_bands_.back()),
        parts_left_(bands_ * columns_),
        bands_of_(static_cast<std::size_t>(plan_.buffers)) {
    CheckMemoryFits(plan_.bytes, "to cut a picture of " + PictureSizeText(source.Width(), source.Height()));
    // Ordinary pages: a band is a few MiB, which huge pages would round up by as much
    // as 2 MiB each.
    for (int32_t b = 0; b < plan_.buffers; ++b) {
      buffers_.push_back(std::make_unique_for_overwrite<uint8_t[]>(stride_ * static_cast<std::size_t>(plan_.band_rows)));
      free_.push_back(b);
    }
  }

  void Run() {
    const int64_t useful = std::min<int64_t>({cut_.threads, parts_left_, plan_.readers + kMostWriters});
    RunTogether(static_cast<int>(useful), [this] { Work(); });
    if (error_) std::rethrow_exception(error_);
  }

 private:
  // The band a buffer holds, and how far it is.
  struct Band {
    int64_t index = 0;  // counted over every row of tiles, top-down
    int32_t parts_started = 0;
    int32_t parts_done = 0;
    int32_t tiles_left = 0;
  };

  struct Task {
    bool read = false;
    int32_t buffer = 0;
    int32_t part_or_column = 0;
  };

  // A tile written in bands: its file from the first band written to the commit.
  struct OpenTile {
    std::unique_ptr<FileInBands> file;
    int32_t bands_done = 0;
    bool busy = false;  // a thread writes into it
  };

  bool InBands() const { return plan_.bands_per_row > 1; }
  int32_t RowOf(int64_t band) const {
    return static_cast<int32_t>(std::upper_bound(first_bands_.begin(), first_bands_.end(), band) -
                                first_bands_.begin() - 1);
  }
  const GridSpan& RowSpanOf(int64_t band) const { return layout_.rows[static_cast<std::size_t>(RowOf(band))]; }
  // The bands of the row of tiles of `band`, and the band's place among them.
  int32_t BandsOfRow(int64_t band) const {
    const auto row = static_cast<std::size_t>(RowOf(band));
    return static_cast<int32_t>(first_bands_[row + 1] - first_bands_[row]);
  }
  int32_t PlaceOf(int64_t band) const {
    return static_cast<int32_t>(band - first_bands_[static_cast<std::size_t>(RowOf(band))]);
  }
  // The band's first row within its row of tiles, and the row after its last.
  int32_t TopOf(int64_t band) const {
    return static_cast<int32_t>(int64_t{PlaceOf(band)} * RowSpanOf(band).size / BandsOfRow(band));
  }
  int32_t EndOf(int64_t band) const {
    return static_cast<int32_t>((int64_t{PlaceOf(band)} + 1) * RowSpanOf(band).size / BandsOfRow(band));
  }
  int64_t TileOf(const Task& task) const {
    return int64_t{RowOf(bands_of_[static_cast<std::size_t>(task.buffer)].index)} * columns_ + task.part_or_column;
  }
  const GridSpan& ColumnOf(const Task& task) const {
    return layout_.columns[static_cast<std::size_t>(task.part_or_column)];
  }

  // A band's tile is written when no other thread writes into its file, and, for a
  // kind written top-down, once the band above it is in.
  bool Writable(const Task& task) {
    if (!InBands()) return true;
    const OpenTile& tile = open_[TileOf(task)];
    const int64_t band = bands_of_[static_cast<std::size_t>(task.buffer)].index;
    return !tile.busy && (cut_.in_bands->any_order || tile.bands_done == PlaceOf(band));
  }

  // Reading comes first while a buffer is free, so the reader (the slowest stage) is
  // never idle; the tiles of finished bands are written meanwhile by the other threads.
  bool Take(Task& task) {
    if (reading_ < plan_.readers) {
      for (int32_t b = 0; b < plan_.buffers; ++b) {
        Band& band = bands_of_[static_cast<std::size_t>(b)];
        if (band.tiles_left > 0 && band.parts_started < plan_.parts) {
          task = Task{true, b, band.parts_started++};
          ++reading_;
          return true;
        }
      }
      if (next_band_ < bands_ && !free_.empty()) {
        const int32_t b = free_.back();
        free_.pop_back();
        bands_of_[static_cast<std::size_t>(b)] = Band{next_band_++, 1, 0, columns_};
        task = Task{true, b, 0};
        ++reading_;
        return true;
      }
    }
    if (writing_ >= kMostWriters) return false;
    for (auto next = tiles_.begin(); next != tiles_.end(); ++next) {
      if (!Writable(*next)) continue;
      task = *next;
      tiles_.erase(next);
      if (InBands()) open_[TileOf(task)].busy = true;
      ++writing_;
      return true;
    }
    return false;
  }

  void Perform(const Task& task) {
    if (cut_.checkpoint) cut_.checkpoint();
    const Band& band = bands_of_[static_cast<std::size_t>(task.buffer)];
    uint8_t* const buffer = buffers_[static_cast<std::size_t>(task.buffer)].get();
    const int32_t height = EndOf(band.index) - TopOf(band.index);
    if (task.read) {
      const int32_t from = task.part_or_column * height / plan_.parts;
      const int32_t to = (task.part_or_column + 1) * height / plan_.parts;
      const int32_t top = RowSpanOf(band.index).start + TopOf(band.index);
      source_.Read(top + from, top + to, buffer + stride_ * static_cast<std::size_t>(from), stride_);
      return;
    }
    const PixelView rows{buffer, stride_, source_.Width(), height, &source_.Layout(), &source_.ColourProfile()};
    const GridSpan& column = ColumnOf(task);
    const PixelView part = rows.Part(column.start, 0, column.size, height);
    const int64_t k = TileOf(task);
    if (!InBands()) {
      cut_.write(part, cut_.path_of(static_cast<int32_t>(k)));
    } else {
      // Only this thread touches the tile until it is no longer busy; the map's nodes
      // stay where they are while others come and go.
      OpenTile* tile = nullptr;
      {
        const std::lock_guard lock(mutex_);
        tile = &open_[k];
      }
      if (tile->file == nullptr) {
        tile->file = cut_.in_bands->open(cut_.path_of(static_cast<int32_t>(k)), column.size, RowSpanOf(band.index).size);
      }
      tile->file->WriteBand(part, TopOf(band.index));
      if (tile->bands_done + 1 < BandsOfRow(band.index)) {
        if (int64_t{columns_} * 2 > kMostOpenFiles) tile->file->Park();
        return;
      }
      tile->file->Commit();
    }
    if (cut_.written) cut_.written();
  }

  // Every task's end may give other threads something to do (a band to write, a
  // buffer or a reader's turn free, the next band of a tile) or let them stop.
  void Finish(const Task& task) {
    Band& band = bands_of_[static_cast<std::size_t>(task.buffer)];
    if (task.read) {
      --reading_;
      if (++band.parts_done == plan_.parts) {
        for (int32_t c = 0; c < columns_; ++c) tiles_.push_back(Task{false, task.buffer, c});
      }
      return;
    }
    if (InBands()) {
      const int64_t k = TileOf(task);
      OpenTile& tile = open_[k];
      tile.busy = false;
      if (++tile.bands_done == BandsOfRow(band.index)) open_.erase(k);
    }
    --writing_;
    --parts_left_;
    if (--band.tiles_left == 0) free_.push_back(task.buffer);
  }

  // Run by every thread: takes the next task until every tile is written or a task
  // has failed.
  void Work() {
    std::unique_lock lock(mutex_);
    while (!error_ && parts_left_ > 0) {
      Task task;
      if (!Take(task)) {
        changed_.wait(lock);
        continue;
      }
      lock.unlock();
      std::exception_ptr failure;
      try {
        Perform(task);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure && !error_) error_ = failure;
      if (!failure) Finish(task);
      changed_.notify_all();
    }
  }

  const GridLayout layout_;
  const std::unique_ptr<RowSource> copy_;
  RowSource& source_;
  const StreamedCut& cut_;
  const int32_t columns_;
  const std::size_t stride_;
  const StreamedPlan plan_;
  const std::vector<int64_t> first_bands_;  // FirstBands
  const int64_t bands_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_; a buffer's bytes belong to the one thread that reads into it,
  // then, read-only, to those that write its tiles; an open tile's file to the one
  // thread that has marked it busy.
  int64_t parts_left_;
  std::vector<Band> bands_of_;
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;
  std::vector<int32_t> free_;
  std::deque<Task> tiles_;
  std::map<int64_t, OpenTile> open_;
  int64_t next_band_ = 0;
  int reading_ = 0;
  int writing_ = 0;
  std::exception_ptr error_;
};

}  // namespace

int64_t StreamedBudget(int64_t picture_bytes) {
  int64_t budget = std::clamp(picture_bytes / 5, kMinBudget, kMaxBudget);
  if (const std::optional<int64_t> available = AvailableMemory()) budget = std::min(budget, *available);
  return budget;
}

StreamedPlan PlanStreamedCut(const RowSource& source, const StreamedCut& cut) {
  return PlanFor(source, cut, LayoutOf(source, cut));
}

namespace {

StreamedPlan PlanFor(const RowSource& source, const StreamedCut& cut, const GridLayout& layout) {
  const Shape shape = ShapeOf(source, layout);
  const int64_t budget =
      cut.budget > 0 ? cut.budget
                     : StreamedBudget(int64_t{source.Width()} * source.Height() *
                                      static_cast<int64_t>(source.Layout().BytesPerPixel()));
  // In order of speed: whole rows of tiles, one read while another is written; bands;
  // one whole row of tiles at a time (bands of a kind whose open files cost more, PNG
  // of many columns). The first that fits, else the smallest.
  std::vector<StreamedPlan> plans{WholeRows(shape, cut, source.AnyOrder(), budget, 2)};
  if (cut.in_bands != nullptr && shape.tile_height >= 2) plans.push_back(Bands(shape, cut, source.AnyOrder(), budget));
  plans.push_back(WholeRows(shape, cut, source.AnyOrder(), budget, 1));
  for (const StreamedPlan& plan : plans) {
    if (plan.bytes <= budget) return plan;
  }
  return *std::min_element(plans.begin(), plans.end(),
                           [](const StreamedPlan& a, const StreamedPlan& b) { return a.bytes < b.bytes; });
}

}  // namespace

void CutStreamed(RowSource& source, const StreamedCut& cut) { Cutter(source, cut).Run(); }

}  // namespace mosaic
