#include "core/grid_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/base/errors.h"
#include "platform/base/integer_text.h"

namespace mosaic {

namespace {

// True when `size` / `divisor`, in extended precision, has no fractional part (the
// quotient less its truncation toward zero). A zero divisor is the floating-point
// division by zero the system reports as an error.
bool DividesEvenly(int32_t size, int32_t divisor) {
  if (divisor == 0) throw EZeroDivide();
  const long double quotient = static_cast<long double>(size) / divisor;
  return quotient - std::trunc(quotient) == 0.0L;
}

// A grid the cutting can use: positive counts, at least one pixel per tile, and a
// fragment count that fits the 32-bit field. Negative values arrive only by pasting.
bool UsableGrid(int32_t columns, int32_t rows, int32_t width, int32_t height) {
  if (columns <= 0 || rows <= 0 || columns > width || rows > height) return false;
  const int64_t count = int64_t{columns} * rows;
  return count <= std::numeric_limits<int32_t>::max();
}

}  // namespace

bool CountWorks(int32_t side, int32_t count, int32_t block) {
  return count >= 1 && count <= side && side % count == 0 && (count == 1 || side / count % block == 0);
}

std::vector<int32_t> NearestCounts(int32_t side, int32_t count, int32_t block) {
  if (count >= 2 && CountWorks(side, count, block)) return {count};
  std::vector<int32_t> nearest;
  // Fragments of a single pixel across are never offered (every side divides into
  // them), nor counts beyond the side, so the search below starts under the side,
  // however large the count asked for.
  for (int64_t below = std::min<int64_t>(int64_t{count} - 1, int64_t{side} - 1); below >= 2; --below) {
    if (CountWorks(side, static_cast<int32_t>(below), block)) {
      nearest.push_back(static_cast<int32_t>(below));
      break;
    }
  }
  for (int64_t above = std::max<int64_t>(int64_t{count} + 1, 2); above < side; ++above) {
    if (CountWorks(side, static_cast<int32_t>(above), block)) {
      nearest.push_back(static_cast<int32_t>(above));
      break;
    }
  }
  return nearest;
}

std::vector<Grid> NearestGrids(int32_t width, int32_t height, Grid wanted, int32_t block_width,
                               int32_t block_height) {
  const std::vector<int32_t> across = NearestCounts(width, wanted.columns, block_width);
  const std::vector<int32_t> down = NearestCounts(height, wanted.rows, block_height);
  std::vector<Grid> grids;
  for (const int32_t columns : across) {
    for (const int32_t rows : down) {
      if (UsableGrid(columns, rows, width, height)) grids.push_back({columns, rows});
    }
  }
  return grids;
}

bool GridGiven(const std::string& columns, const std::string& rows) {
  return !columns.empty() && !rows.empty() && columns != "1" && rows != "1";
}

std::optional<Grid> DividingGrid(const std::string& columns_text, const std::string& rows_text, int32_t width,
                                 int32_t height) {
  bool divides = DividesEvenly(width, StrToInt(columns_text));
  // The rows are parsed only once the columns have passed.
  if (divides) divides = DividesEvenly(height, StrToInt(rows_text));
  if (!divides) return std::nullopt;
  const int32_t columns = StrToInt(columns_text);
  const int32_t rows = StrToInt(rows_text);
  if (!UsableGrid(columns, rows, width, height)) return std::nullopt;
  return Grid{columns, rows};
}

}  // namespace mosaic
