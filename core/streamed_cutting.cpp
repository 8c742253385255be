#include "core/streamed_cutting.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "core/tile_size.h"
#include "platform/base/errors.h"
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

// How the rows of tiles are read: into `buffers` buffers, each in `parts` parts read by
// up to `readers` threads at once.
struct Plan {
  int32_t buffers = 1;
  int32_t parts = 1;
  int readers = 1;
};

Plan PlanFor(const RowSource& source, int32_t rows, int32_t tile_height, int threads) {
  const int32_t most = std::min(rows, kMostBuffers);
  const int32_t buffers = std::clamp(rows / kRowsPerBuffer, std::min<int32_t>(rows, 2), most);
  if (!source.AnyOrder()) return {buffers, 1, 1};
  const int32_t parts = std::clamp((threads + buffers - 1) / buffers, 1, std::max(1, tile_height / kMinPartRows));
  return {buffers, parts, threads};
}

class Cutter {
 public:
  Cutter(RowSource& source, const StreamedCut& cut)
      : source_(source),
        cut_(cut),
        tile_width_(TileSide(source.Width(), cut.columns)),
        tile_height_(TileSide(source.Height(), cut.rows)),
        stride_(source.Stride()),
        plan_(PlanFor(source, cut.rows, tile_height_, cut.threads)),
        tiles_left_(int64_t{cut.columns} * cut.rows),
        rows_(static_cast<std::size_t>(plan_.buffers)) {
    // Ordinary pages: a row of tiles is a few MiB, which huge pages would round up by
    // as much as 2 MiB each.
    for (int32_t b = 0; b < plan_.buffers; ++b) {
      buffers_.push_back(std::make_unique_for_overwrite<uint8_t[]>(stride_ * static_cast<std::size_t>(tile_height_)));
      free_.push_back(b);
    }
  }

  void Run() {
    const int64_t useful = std::min<int64_t>({cut_.threads, tiles_left_, plan_.readers + kMostWriters});
    RunTogether(static_cast<int>(useful), [this] { Work(); });
    if (error_) std::rethrow_exception(error_);
  }

 private:
  // The row of tiles a buffer holds, and how far it is.
  struct Row {
    int32_t index = 0;
    int32_t parts_started = 0;
    int32_t parts_done = 0;
    int32_t tiles_left = 0;
  };

  struct Task {
    bool read = false;
    int32_t buffer = 0;
    int32_t part_or_column = 0;
  };

  // Reading comes first while a buffer is free, so the reader (the slowest stage) is
  // never idle; the tiles of finished rows are written meanwhile by the other threads.
  bool Take(Task& task) {
    if (reading_ < plan_.readers) {
      for (int32_t b = 0; b < plan_.buffers; ++b) {
        Row& row = rows_[static_cast<std::size_t>(b)];
        if (row.tiles_left > 0 && row.parts_started < plan_.parts) {
          task = Task{true, b, row.parts_started++};
          ++reading_;
          return true;
        }
      }
      if (next_row_ < cut_.rows && !free_.empty()) {
        const int32_t b = free_.back();
        free_.pop_back();
        rows_[static_cast<std::size_t>(b)] = Row{next_row_++, 1, 0, cut_.columns};
        task = Task{true, b, 0};
        ++reading_;
        return true;
      }
    }
    if (!tiles_.empty() && writing_ < kMostWriters) {
      task = tiles_.front();
      tiles_.pop_front();
      ++writing_;
      return true;
    }
    return false;
  }

  void Perform(const Task& task) {
    const Row& row = rows_[static_cast<std::size_t>(task.buffer)];
    uint8_t* const buffer = buffers_[static_cast<std::size_t>(task.buffer)].get();
    if (task.read) {
      const int32_t from = task.part_or_column * tile_height_ / plan_.parts;
      const int32_t to = (task.part_or_column + 1) * tile_height_ / plan_.parts;
      const int32_t top = row.index * tile_height_;
      source_.Read(top + from, top + to, buffer + stride_ * static_cast<std::size_t>(from), stride_);
      return;
    }
    const PixelView tiles{buffer, stride_, source_.Width(), tile_height_};
    const int32_t k = row.index * cut_.columns + task.part_or_column;
    cut_.write(tiles.Part(task.part_or_column * tile_width_, 0, tile_width_, tile_height_), cut_.path_of(k));
  }

  // True when the task's end gives other threads something to do (tiles to write, a
  // buffer or a reader's turn free) or lets them stop.
  bool Finish(const Task& task) {
    Row& row = rows_[static_cast<std::size_t>(task.buffer)];
    if (task.read) {
      --reading_;
      if (++row.parts_done == plan_.parts) {
        for (int32_t c = 0; c < cut_.columns; ++c) tiles_.push_back(Task{false, task.buffer, c});
      }
      return true;
    }
    --writing_;
    --tiles_left_;
    if (--row.tiles_left == 0) free_.push_back(task.buffer);
    return row.tiles_left == 0 || tiles_left_ == 0 || !tiles_.empty();
  }

  // Run by every thread: takes the next task until every tile is written or a task
  // has failed.
  void Work() {
    std::unique_lock lock(mutex_);
    while (!error_ && tiles_left_ > 0) {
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
      if (failure || Finish(task)) changed_.notify_all();
    }
  }

  RowSource& source_;
  const StreamedCut& cut_;
  const int32_t tile_width_;
  const int32_t tile_height_;
  const std::size_t stride_;
  const Plan plan_;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_; a buffer's bytes belong to the one thread that reads into it,
  // then, read-only, to those that write its tiles.
  int64_t tiles_left_;
  std::vector<Row> rows_;
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;
  std::vector<int32_t> free_;
  std::deque<Task> tiles_;
  int32_t next_row_ = 0;
  int reading_ = 0;
  int writing_ = 0;
  std::exception_ptr error_;
};

}  // namespace

void CutStreamed(RowSource& source, const StreamedCut& cut) { Cutter(source, cut).Run(); }

}  // namespace mosaic
