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

}  // namespace

Grid AcceptGrid(const PictureCut& cut, int32_t width, int32_t height) {
  if (cut.tile) {
    if (width % cut.tile->width != 0 || height % cut.tile->height != 0) RefuseTiles(width, height, *cut.tile);
    const Grid grid{width / cut.tile->width, height / cut.tile->height};
    if (grid.columns < 2 || grid.rows < 2) {
      throw EConvertError(Formatted(_("no grid: tiles of %1$dx%2$d pixels make a single column or row of %3$d × %4$d "
                                      "pixels"),
                                    cut.tile->width, cut.tile->height, width, height));
    }
    return grid;
  }
  // The texts are decimal digits of 2 or more (ParseArguments), so they parse.
  const Grid wanted{StrToInt(cut.columns), StrToInt(cut.rows)};
  const std::optional<Grid> grid = DividingGrid(cut.columns, cut.rows, width, height);
  if (!grid) RefuseGrid(width, height, wanted);
  return *grid;
}

}  // namespace mosaic
