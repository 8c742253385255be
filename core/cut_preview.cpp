#include "core/cut_preview.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/composite_lines.h"
#include "core/converted_rows.h"
#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/formats/png/png_writer.h"
#include "platform/memory/available_memory.h"

namespace mosaic {

namespace {

// The rows a band holds at most, in bytes: enough that a read is worth its call.
constexpr int64_t kBandBytes = int64_t{4} << 20;

// Where a side is split: 0, every edge of a cell strictly inside the picture, and
// `side`, in order and each once.
std::vector<int32_t> Splits(const std::vector<GridSpan>& cells, int32_t side) {
  std::vector<int32_t> splits{0, side};
  for (const GridSpan& cell : cells) {
    for (const int32_t edge : {cell.start, cell.End()}) {
      if (edge > 0 && edge < side) splits.push_back(edge);
    }
  }
  std::sort(splits.begin(), splits.end());
  splits.erase(std::unique(splits.begin(), splits.end()), splits.end());
  return splits;
}

// The splits at the scale of `scaled` pixels for the whole side: the nearest pixel,
// moved as little as it takes for every piece to keep at least one pixel.
std::vector<int32_t> ScaledSplits(const std::vector<int32_t>& splits, int32_t scaled) {
  const int64_t side = splits.back();
  const auto pieces = static_cast<int32_t>(splits.size() - 1);
  std::vector<int32_t> at(splits.size());
  at.back() = scaled;
  for (int32_t i = 1; i < pieces; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const auto nearest = static_cast<int32_t>((2 * int64_t{splits[k]} * scaled + side) / (2 * side));
    at[k] = std::clamp(nearest, at[k - 1] + 1, scaled - (pieces - i));
  }
  return at;
}

int32_t TilesAt(const std::vector<GridSpan>& tiles, int32_t position) {
  return static_cast<int32_t>(std::count_if(tiles.begin(), tiles.end(), [position](const GridSpan& tile) {
    return position >= tile.start && position < tile.End();
  }));
}

PreviewSide SideOf(const std::vector<int32_t>& splits, int32_t scaled, const std::vector<GridSpan>& tiles) {
  const std::vector<int32_t> at = ScaledSplits(splits, scaled);
  PreviewSide result;
  for (std::size_t i = 0; i + 1 < splits.size(); ++i) {
    if (i > 0) result.gaps.push_back(at[i] + static_cast<int32_t>(i) - 1);
    const int64_t length = splits[i + 1] - splits[i];
    const int64_t scaled_length = at[i + 1] - at[i];
    for (int64_t u = 0; u < scaled_length; ++u) {
      result.picture_from.push_back(splits[i] + static_cast<int32_t>(u * length / scaled_length));
      result.preview_at.push_back(at[i] + static_cast<int32_t>(u + i));
    }
  }
  result.picture_from.push_back(splits.back());
  for (std::size_t u = 0; u + 1 < result.picture_from.size(); ++u) {
    result.tiles.push_back(TilesAt(tiles, (result.picture_from[u] + result.picture_from[u + 1] - 1) / 2));
  }
  return result;
}

[[noreturn]] void RefuseSize(int32_t longest, int32_t needed) {
  throw EConvertError("A preview of " + std::to_string(longest) +
                      " pixels cannot show every tile of this grid; it needs " + std::to_string(needed));
}

// One scaled pixel from the sums of the picture's pixels it stands for, marked by the
// tiles it belongs to.
void PutPixel(uint8_t* to, const uint64_t* sum, uint64_t count, int32_t tiles) {
  uint8_t mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
  if (tiles == 0) {  // pale: half-way to white
    for (int c = 0; c < 3; ++c) mean[c] = static_cast<uint8_t>((mean[c] + 255) / 2);
  } else if (tiles > 1) {  // half-way to red, in blue-green-red order
    mean[0] = static_cast<uint8_t>(mean[0] / 2);
    mean[1] = static_cast<uint8_t>(mean[1] / 2);
    mean[2] = static_cast<uint8_t>((mean[2] + 255) / 2);
  }
  std::copy(mean, mean + 3, to);
}

// Adds one picture row to the sums of every scaled pixel across.
void AddRow(const uint8_t* row, const PreviewSide& across, std::vector<uint64_t>& sums) {
  for (std::size_t u = 0; u + 1 < across.picture_from.size(); ++u) {
    uint64_t* sum = &sums[3 * u];
    for (int32_t x = across.picture_from[u]; x < across.picture_from[u + 1]; ++x) {
      const uint8_t* pixel = row + 3 * static_cast<std::size_t>(x);
      sum[0] += pixel[0];
      sum[1] += pixel[1];
      sum[2] += pixel[2];
    }
  }
}

}  // namespace

int32_t SmallestPreview(const GridLayout& layout) {
  const auto gaps_x = static_cast<int32_t>(Splits(layout.cell_columns, layout.width).size() - 2);
  const auto gaps_y = static_cast<int32_t>(Splits(layout.cell_rows, layout.height).size() - 2);
  return std::max(2 * gaps_x + 1, 2 * gaps_y + 1);
}

PreviewGeometry PlanPreview(const GridLayout& layout, int32_t longest) {
  const std::vector<int32_t> splits_x = Splits(layout.cell_columns, layout.width);
  const std::vector<int32_t> splits_y = Splits(layout.cell_rows, layout.height);
  const auto gaps_x = static_cast<int32_t>(splits_x.size() - 2);
  const auto gaps_y = static_cast<int32_t>(splits_y.size() - 2);
  if (const int32_t needed = SmallestPreview(layout); needed > longest) RefuseSize(longest, needed);
  int32_t width = layout.width;
  int32_t height = layout.height;
  if (width + gaps_x > longest || height + gaps_y > longest) {
    const double scale = std::min(double(longest - gaps_x) / layout.width, double(longest - gaps_y) / layout.height);
    width = std::clamp(static_cast<int32_t>(std::lround(layout.width * scale)), gaps_x + 1, longest - gaps_x);
    height = std::clamp(static_cast<int32_t>(std::lround(layout.height * scale)), gaps_y + 1, longest - gaps_y);
  }
  return {SideOf(splits_x, width, layout.columns), SideOf(splits_y, height, layout.rows)};
}

std::shared_ptr<PixelBuffer> DrawCutPreview(RowSource& picture, const GridLayout& layout, int32_t longest,
                                            const std::function<void()>& checkpoint) {
  // The preview is summed in blue, green, red: a picture in another layout is converted
  // band by band, what is transparent laid on the white the preview is drawn on.
  std::optional<ConvertedRows> converted;
  if (!picture.Layout().IsBgr8()) converted.emplace(picture, kBgr8, clWhite);
  RowSource& source = converted ? static_cast<RowSource&>(*converted) : picture;
  const PreviewGeometry plan = PlanPreview(layout, longest);
  const std::size_t stride = source.Stride();
  const int32_t band_rows =
      static_cast<int32_t>(std::clamp<int64_t>(kBandBytes / static_cast<int64_t>(stride), 1, layout.height));
  const int64_t preview_bytes = int64_t{plan.across.Size()} * plan.down.Size() * 3;
  CheckMemoryFits(preview_bytes + int64_t{band_rows} * static_cast<int64_t>(stride) + source.ReadBytes() +
                      source.HeldBytes(),
                  "to preview a picture of " + PictureSizeText(layout.width, layout.height));

  // White, as the window's composite begins: the gaps' dots are black on it.
  const std::shared_ptr<PixelBuffer> preview = PixelBuffer::Filled(plan.across.Size(), plan.down.Size(), 0xFF);
  PixelBuffer& pixels = *preview;

  std::vector<uint8_t> band(static_cast<std::size_t>(band_rows) * stride);
  const std::size_t scaled_width = plan.across.preview_at.size();
  std::vector<uint64_t> sums(3 * scaled_width);
  std::size_t v = 0;  // the scaled row being summed
  for (int32_t first = 0; first < layout.height; first += band_rows) {
    const int32_t end = std::min(layout.height, first + band_rows);
    if (checkpoint) checkpoint();
    source.Read(first, end, band.data(), stride);
    for (int32_t y = first; y < end; ++y) {
      AddRow(band.data() + static_cast<std::size_t>(y - first) * stride, plan.across, sums);
      if (y + 1 < plan.down.picture_from[v + 1]) continue;
      // The last picture row of scaled row v: its pixels are complete.
      const auto rows = static_cast<uint64_t>(plan.down.picture_from[v + 1] - plan.down.picture_from[v]);
      uint8_t* row = pixels.Row(plan.down.preview_at[v]);
      for (std::size_t u = 0; u < scaled_width; ++u) {
        const auto columns = static_cast<uint64_t>(plan.across.picture_from[u + 1] - plan.across.picture_from[u]);
        PutPixel(row + 3 * static_cast<std::size_t>(plan.across.preview_at[u]), &sums[3 * u], rows * columns,
                 plan.across.tiles[u] * plan.down.tiles[v]);
      }
      std::fill(sums.begin(), sums.end(), 0);
      ++v;
    }
  }
  DrawGapLines(pixels, plan.across.gaps, plan.down.gaps);
  return preview;
}

void WriteCutPreview(const PixelBuffer& preview, const std::string& path) {
  WritePngFile(PixelView::Of(preview), path);
}

}  // namespace mosaic
