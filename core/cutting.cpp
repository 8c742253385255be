#include "core/cutting.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/composite_lines.h"
#include "core/tile_size.h"
#include "platform/base/size_text.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "platform/memory/available_memory.h"
#include "platform/system/file_release.h"
#include "platform/system/temporary_files.h"

namespace mosaic {

namespace {

// Marks the list as being cut for the lifetime of one PrepareMosaic and restores the
// previous mark however it ends.
class CuttingMark {
 public:
  explicit CuttingMark(FragmentList& list) : list_(list), previous_(list.Cutting) {
    list_.Cutting = true;
  }
  ~CuttingMark() { list_.Cutting = previous_; }
  CuttingMark(const CuttingMark&) = delete;
  CuttingMark& operator=(const CuttingMark&) = delete;

 private:
  FragmentList& list_;
  bool previous_;
};

// Shows the cutting's progress in the result window from its start, and takes it down
// however the cutting ends: complete, left early, or by an exception.
class ProgressShown {
 public:
  ProgressShown(ResultWindowPort& result, int32_t total) : result_(result) { result_.ShowProgress(0, total); }
  ~ProgressShown() { result_.HideProgress(); }
  ProgressShown(const ProgressShown&) = delete;
  ProgressShown& operator=(const ProgressShown&) = delete;

 private:
  ResultWindowPort& result_;
};

// Deletes the temporary preview file however the hand-over ends. Its name is gone when
// PrepareMosaic returns; the system frees its cached bytes on a helper thread.
class TemporaryFile {
 public:
  TemporaryFile() : path_(CreateTemporaryBmpFile()) {}
  ~TemporaryFile() { DeleteFileReleasingLater(path_); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// At least 10 ms on the application's clock, handling events as they come. The elapsed
// time is an unsigned 32-bit difference, so the clock's wrap-around does not lengthen
// it; waiting for events instead of polling keeps the processor idle.
void Pause(TApplication& app) {
  constexpr uint32_t kPauseMs = 10;
  const uint32_t start = app.TickCount();
  for (uint32_t elapsed = 0; elapsed < kPauseMs; elapsed = app.TickCount() - start) {
    app.WaitMessages(kPauseMs - elapsed);
  }
}

// Cuts the working copy into the list, tile after tile, with a pause after each.
// Returns when every fragment is cut, the application ends, the result window is
// hidden, or the list was released during a pause.
void CutFragments(const MosaicState& state, TBitmap& working, TBitmap& tile, FragmentList& list,
                  ResultWindowPort& result, TApplication& app) {
  const int32_t tile_width = list.TileWidth;
  const int32_t tile_height = list.TileHeight;
  const TRect tile_rect{0, 0, tile_width, tile_height};
  int32_t i = 1;  // fragment number
  int32_t d = 1;  // column
  int32_t e = 1;  // row
  // The count is read anew at every test; the list's length guards against a close
  // during the pause having released the entries.
  while (i < state.FragmentCount + 1 && static_cast<std::size_t>(i - 1) < list.Fragments.size()) {
    tile.Canvas().FillRect(tile.Canvas().ClipRect());
    const TRect source{(d - 1) * tile_width, (e - 1) * tile_height, d * tile_width, e * tile_height};
    tile.Canvas().CopyRect(tile_rect, working.Canvas(), source);
    // The entry shares the buffer's pixels until the next clear of the buffer, which
    // then takes its own copy: the entry keeps this tile.
    list.Fragments[static_cast<std::size_t>(i - 1)]->Assign(tile);
    list.CutCount = i;

    if (app.Terminated() || !result.Visible()) return;
    ++i;
    ++d;
    if (d == state.GridColumns + 1) {
      d = 1;
      ++e;
    }
    // The pause repaints the windows, so this is when the count can be seen.
    result.ShowProgress(list.CutCount, state.FragmentCount);
    Pause(app);
  }
}

// The preview: the fragments one pixel apart on white, with dotted lines in the gaps;
// the horizontal lines are drawn last and cover the vertical ones where they cross.
void DrawComposite(TBitmap& composite, const MosaicState& state, const FragmentList& list) {
  TCanvas& canvas = composite.Canvas();
  canvas.FillRect(canvas.ClipRect());
  const int32_t step_x = list.TileWidth + 1;
  const int32_t step_y = list.TileHeight + 1;
  const int32_t count = state.FragmentCount;
  std::vector<TCanvas::Placement> placements;
  placements.reserve(static_cast<std::size_t>(count));
  int32_t col = 0;
  int32_t row = 0;
  for (int32_t k = 0; k < count; ++k) {
    placements.push_back({step_x * col, step_y * row, list.Fragments[static_cast<std::size_t>(k)].get()});
    if (++col == state.GridColumns) {
      col = 0;
      ++row;
    }
  }
  // The fragments in order, as one Draw after the other, on a few threads.
  canvas.DrawEach(placements);

  std::vector<int32_t> xs;
  for (int32_t m = 0; m <= state.GridColumns - 2; ++m) xs.push_back(m * step_x + list.TileWidth);
  std::vector<int32_t> ys;
  for (int32_t m = 0; m <= state.GridRows - 2; ++m) ys.push_back(m * step_y + list.TileHeight);
  DrawGapLines(composite.MutablePixels(), xs, ys);
}

// Hands the composite to the result window's preview through a fresh temporary BMP
// file, which is deleted whether or not the window could load it. The composite is
// released as soon as the file holds it: while the preview loads, the file's bytes and
// the preview's pixels are in memory, and the composite need not be a third copy.
void HandOver(std::unique_ptr<TBitmap> composite, ResultWindowPort& result) {
  const TemporaryFile file;
  composite->SaveToFile(file.Path());
  composite.reset();
  result.LoadPreviewFromFile(file.Path());
}

// What one fragment costs besides its pixels, measured: the bitmap with its drawing
// surface, its pixel record with the shared pointer's block, and the list's pointer hold
// 176 bytes of the heap each (malloc's count before and after the list is released, at
// 10 000 to 1 000 000 fragments alike), and drawing the composite takes about 80 bytes
// more per fragment for its placements and pieces; the peak memory of cutting a 2000 x
// 2000 picture into 250 000 and 1 000 000 fragments grows by 263 bytes per fragment.
constexpr int64_t kFragmentOverheadBytes = 264;

// The fragments and the composite of one cutting are held together at its end: checked
// before the first tile is cut, so that a cutting the memory cannot hold changes nothing.
void CheckCuttingFits(const TBitmap& working, const MosaicState& state, int32_t tile_width, int32_t tile_height) {
  const int64_t count = std::max(state.FragmentCount, 0);
  const int64_t fragments = (int64_t{tile_width} * tile_height * 3 + kFragmentOverheadBytes) * count;
  const int64_t composite = count == 0 ? 0
                                       : std::max<int64_t>(int64_t{working.Width()} + state.GridColumns - 1, 0) *
                                             std::max<int64_t>(int64_t{working.Height()} + state.GridRows - 1, 0) * 3;
  CheckMemoryFits(fragments + composite, "to cut a picture of " + PictureSizeText(working.Width(), working.Height()) +
                                             " into " + std::to_string(count) + " fragments");
}

}  // namespace

void PrepareMosaic(const MosaicState& state, const TPicture& picture, FragmentList& list,
                   ResultWindowPort& result, TApplication& app) {
  const CuttingMark mark(list);
  list.CutCount = 0;

  // A bitmap is shared, a JPEG picture's decoded pixels too; an icon or a metafile
  // raises EConvertError here, before anything is cut.
  TBitmap working;
  if (const TGraphic* graphic = picture.Graphic()) working.Assign(*graphic);

  const int32_t tile_width = TileSide(working.Width(), state.GridColumns);
  const int32_t tile_height = TileSide(working.Height(), state.GridRows);
  CheckCuttingFits(working, state, tile_width, tile_height);

  TBitmap tile;
  list.TileWidth = tile_width;
  list.TileHeight = tile_height;
  tile.SetSize(list.TileWidth, list.TileHeight);
  tile.Canvas().CopyMode = TCopyMode::cmSrcCopy;
  tile.SetPixelFormat(TPixelFormat::pf24bit);
  // Each fragment takes the buffer's pixels and the buffer new ones: all from one block.
  tile.ReserveOverwrites(state.FragmentCount);

  const ProgressShown progress(result, state.FragmentCount);
  CutFragments(state, working, tile, list, result, app);

  // A close during a pause released the fragments: there is nothing left to show.
  if (state.FragmentCount <= 0 ||
      list.Fragments.size() != static_cast<std::size_t>(state.FragmentCount)) {
    return;
  }

  // Sized from the picture that was cut, not from the main window's picture: another
  // one may have been opened there during the pauses.
  auto composite = std::make_unique<TBitmap>();
  composite->SetSize(working.Width() + state.GridColumns - 1, working.Height() + state.GridRows - 1);
  DrawComposite(*composite, state, list);
  HandOver(std::move(composite), result);
}

}  // namespace mosaic
