#include "cli/picture_grid.h"

#include <string>
#include <vector>

#include "cli/translation.h"
#include "platform/base/errors.h"
#include "platform/base/integer_text.h"

namespace mosaic {

namespace {

// What the picture divides into instead: the nearest grids, as "4 × 9, 6 × 9" or as
// tiles "180x53, 120x53"; or the side that divides into nothing of 2 or more.
std::string Alternatives(int32_t width, int32_t height, Grid wanted, bool as_tiles) {
  if (NearestCounts(width, wanted.columns).empty()) {
    return Formatted(_("the width of %d pixels divides only into one column or columns of one pixel"), width);
  }
  if (NearestCounts(height, wanted.rows).empty()) {
    return Formatted(_("the height of %d pixels divides only into one row or rows of one pixel"), height);
  }
  std::string list;
  for (const Grid& grid : NearestGrids(width, height, wanted)) {
    list += list.empty() ? "" : ", ";
    list += as_tiles ? Formatted("%dx%d", width / grid.columns, height / grid.rows)
                     : Formatted("%d × %d", grid.columns, grid.rows);
  }
  return Formatted(as_tiles ? _("tiles that do: %s") : _("grids that do: %s"), list.c_str());
}

[[noreturn]] void RefuseGrid(int32_t width, int32_t height, Grid wanted) {
  throw EConvertError(Formatted(_("%1$d × %2$d pixels do not divide into %3$d × %4$d equal fragments; %5$s"), width,
                                height, wanted.columns, wanted.rows,
                                Alternatives(width, height, wanted, false).c_str()));
}

[[noreturn]] void RefuseTiles(int32_t width, int32_t height, const TileSize& tile) {
  // The counts of tiles that would come nearest, from which the nearest that divide
  // are sought.
  const Grid wanted{width / tile.width, height / tile.height};
  throw EConvertError(Formatted(_("%1$d × %2$d pixels do not divide into tiles of %3$dx%4$d pixels; %5$s"), width,
                                height, tile.width, tile.height, Alternatives(width, height, wanted, true).c_str()));
}

[[noreturn]] void RefuseSingle(int32_t width, int32_t height, const TileSize& tile) {
  throw EConvertError(Formatted(_("no grid: tiles of %1$dx%2$d pixels make a single column or row of %3$d × %4$d "
                                  "pixels"),
                                tile.width, tile.height, width, height));
}

// The windows' grid: COLUMNS ROWS that divide the picture, or the tiles that do.
Grid PlainGrid(const PictureCut& cut, int32_t width, int32_t height) {
  if (cut.tile) {
    if (width % cut.tile->width != 0 || height % cut.tile->height != 0) RefuseTiles(width, height, *cut.tile);
    const Grid grid{width / cut.tile->width, height / cut.tile->height};
    if (grid.columns < 2 || grid.rows < 2) RefuseSingle(width, height, *cut.tile);
    return grid;
  }
  // The texts are decimal digits of 2 or more (ParseArguments), so they parse.
  const Grid wanted{StrToInt(cut.columns), StrToInt(cut.rows)};
  const std::optional<Grid> grid = DividingGrid(cut.columns, cut.rows, width, height);
  if (!grid) RefuseGrid(width, height, wanted);
  return *grid;
}

GridRequest RequestOf(const PictureCut& cut) {
  if (cut.tile) return {true, cut.tile->width, cut.tile->height};
  return {false, StrToInt(cut.columns), StrToInt(cut.rows)};
}

// The sides a grid needs, as "96 or 112" or "112".
std::string NeededText(const SidesNeeded& needed) {
  const std::string above = std::to_string(needed.above);
  if (needed.below <= 0) return above;
  return Formatted(_("%1$s or %2$s"), std::to_string(needed.below).c_str(), above.c_str());
}

// Why a side does not hold the cells of the request with the margins and spacing, and
// the size it would need.
[[noreturn]] void RefuseSide(int32_t side, bool across, GridRequest request, const GridOptions& options) {
  const int32_t value = across ? request.across : request.down;
  const int32_t margin = across ? options.margin_x : options.margin_y;
  const int32_t spacing = across ? options.spacing_x : options.spacing_y;
  const std::string needed = NeededText(NeededSides(side, request.by_tile, value, margin, spacing));
  const char* format = nullptr;
  if (request.by_tile) {
    format = across ? _("a width of %1$d pixels does not fit tiles %2$d pixels wide with a margin of %3$d and "
                        "spacing of %4$d pixels: it needs %5$s pixels")
                    : _("a height of %1$d pixels does not fit tiles %2$d pixels high with a margin of %3$d and "
                        "spacing of %4$d pixels: it needs %5$s pixels");
  } else {
    format = across ? _("a width of %1$d pixels does not divide into %2$d equal columns with a margin of %3$d and "
                        "spacing of %4$d pixels: it needs %5$s pixels")
                    : _("a height of %1$d pixels does not divide into %2$d equal rows with a margin of %3$d and "
                        "spacing of %4$d pixels: it needs %5$s pixels");
  }
  throw EConvertError(Formatted(format, side, value, margin, spacing, needed.c_str()));
}

}  // namespace

GridLayout AcceptGrid(const PictureCut& cut, int32_t width, int32_t height) {
  const GridOptions& options = cut.grid;
  const GridRequest request = RequestOf(cut);
  // Without margins, spacing or a remainder the windows' rule and texts decide the
  // cells; an overlap only widens the tiles over them.
  if (options.margin_x == 0 && options.margin_y == 0 && options.spacing_x == 0 && options.spacing_y == 0 &&
      options.remainder == GridRemainder::Refuse) {
    PlainGrid(cut, width, height);
  }
  const std::optional<GridLayout> layout = LayOutGrid(width, height, request, options);
  if (!layout) {
    if (LayOutSide(width, request.by_tile, request.across, options.margin_x, options.spacing_x, options.remainder)
            .empty()) {
      RefuseSide(width, true, request, options);
    }
    if (LayOutSide(height, request.by_tile, request.down, options.margin_y, options.spacing_y, options.remainder)
            .empty()) {
      RefuseSide(height, false, request, options);
    }
    throw EConvertError(Formatted(_("%1$d × %2$d pixels would give more tiles than can be numbered"), width, height));
  }
  // A single column or row is no grid, as the windows have it.
  if (cut.tile && (layout->ColumnCount() < 2 || layout->RowCount() < 2)) RefuseSingle(width, height, *cut.tile);
  return *layout;
}

}  // namespace mosaic
