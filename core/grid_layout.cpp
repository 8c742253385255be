#include "core/grid_layout.h"

namespace mosaic {

bool GridLayout::Plain() const {
  const auto plain_side = [](const std::vector<GridSpan>& spans, const std::vector<GridSpan>& cells, int32_t side) {
    if (spans.empty() || spans != cells) return false;
    const int32_t size = spans.front().size;
    for (std::size_t k = 0; k < spans.size(); ++k) {
      if (spans[k].start != static_cast<int32_t>(k) * size || spans[k].size != size) return false;
    }
    return spans.back().End() == side;
  };
  return plain_side(columns, cell_columns, width) && plain_side(rows, cell_rows, height);
}

}  // namespace mosaic
