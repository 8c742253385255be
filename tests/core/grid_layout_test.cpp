// Grids with margins, spacing, overlap and a remainder: the tiles LayOutGrid lays out
// against rectangles worked out here by a plain walk along each side, and the files
// the streamed cutting writes for them against the same rectangles cropped from the
// decoded picture and written by the same writer, byte for byte: BMP and PNG
// fragments, from a BMP picture and from JPEG pictures read in order and in bands, on
// one thread and several, whole rows of tiles and, under a budget of a byte, bands of
// one row.
#include "core/grid_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/fragment_names.h"
#include "core/row_sources.h"
#include "core/streamed_cutting.h"
#include "platform/formats/bmp/bmp_writer.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "platform/formats/jpeg/jpeg_rows.h"
#include "platform/formats/png/png_writer.h"
#include "platform/system/usable_cores.h"
#include "support/jpeg_writer.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

struct Rectangle {
  int32_t x, y, width, height;
  bool operator==(const Rectangle&) const = default;
};

struct GridCase {
  std::string name;
  int32_t width, height;
  GridRequest request;
  GridOptions options;
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

// One side walked pixel by pixel: a cell starts after the margin and after each
// spacing, runs for its size, and what is left at the end is kept, dropped or refused.
// Returns the cells as (start, end), or nothing when the side refuses.
std::vector<std::pair<int32_t, int32_t>> WalkSide(int32_t side, bool by_tile, int32_t value, int32_t margin,
                                                  int32_t spacing, GridRemainder remainder) {
  const int32_t inside = side - 2 * margin;
  std::vector<std::pair<int32_t, int32_t>> cells;
  if (inside < 1) return cells;
  if (by_tile) {
    int32_t x = margin;
    while (x + value <= margin + inside) {
      cells.push_back({x, x + value});
      x += value + spacing;
    }
    const bool exact = !cells.empty() && cells.back().second == margin + inside;
    if (remainder == GridRemainder::Refuse && !exact) return {};
    if (remainder == GridRemainder::Keep && x < margin + inside) cells.push_back({x, margin + inside});
    return cells;
  }
  // By counts: the widest equal cells that fit.
  int32_t size = 0;
  while ((size + 1) * value + (value - 1) * spacing <= inside) ++size;
  if (size == 0) return {};
  const bool exact = size * value + (value - 1) * spacing == inside;
  if (remainder == GridRemainder::Refuse && !exact) return {};
  for (int32_t k = 0; k < value; ++k) cells.push_back({margin + k * (size + spacing), margin + k * (size + spacing) + size});
  if (remainder == GridRemainder::Keep) cells.back().second = margin + inside;
  return cells;
}

// Every tile's rectangle, row by row, each cell reaching `overlap` further within the
// picture.
std::vector<Rectangle> ExpectedTiles(const GridCase& c) {
  const auto across = WalkSide(c.width, c.request.by_tile, c.request.across, c.options.margin_x, c.options.spacing_x,
                               c.options.remainder);
  const auto down = WalkSide(c.height, c.request.by_tile, c.request.down, c.options.margin_y, c.options.spacing_y,
                             c.options.remainder);
  std::vector<Rectangle> tiles;
  if (across.empty() || down.empty()) return tiles;
  const int32_t o = c.options.overlap;
  for (const auto& [top, bottom] : down) {
    for (const auto& [left, right] : across) {
      const int32_t x = std::max(0, left - o), y = std::max(0, top - o);
      tiles.push_back({x, y, std::min(c.width, right + o) - x, std::min(c.height, bottom + o) - y});
    }
  }
  return tiles;
}

std::vector<Rectangle> LaidOutTiles(const GridLayout& layout) {
  std::vector<Rectangle> tiles;
  for (const GridSpan& row : layout.rows) {
    for (const GridSpan& column : layout.columns) tiles.push_back({column.start, row.start, column.size, row.size});
  }
  return tiles;
}

GridOptions Options(int32_t margin_x, int32_t margin_y, int32_t spacing_x, int32_t spacing_y, int32_t overlap,
                    GridRemainder remainder) {
  return {margin_x, margin_y, spacing_x, spacing_y, overlap, remainder};
}

constexpr GridRemainder kRefuse = GridRemainder::Refuse;
constexpr GridRemainder kKeep = GridRemainder::Keep;
constexpr GridRemainder kDrop = GridRemainder::Drop;

const GridCase kCases[] = {
    {"Plain", 96, 64, {false, 4, 2}, {}},
    {"SheetMargin1Spacing1", 4 * 16 + 3 + 2, 3 * 16 + 2 + 2, {true, 16, 16}, Options(1, 1, 1, 1, 0, kRefuse)},
    {"SheetMargin1Spacing2Counts", 2 + 5 * 13 + 4 * 2, 2 + 3 * 11 + 2 * 2, {false, 5, 3}, Options(1, 1, 2, 2, 0, kRefuse)},
    {"MarginsApart", 101, 77, {false, 3, 4}, Options(5, 2, 0, 0, 0, kKeep)},
    {"Overlap", 96, 64, {false, 6, 4}, Options(0, 0, 0, 0, 3, kRefuse)},
    {"OverlapWiderThanTiles", 40, 30, {true, 4, 3}, Options(0, 0, 0, 0, 6, kRefuse)},
    {"OverlapWithMarginAndSpacing", 103, 71, {true, 20, 15}, Options(3, 1, 2, 4, 5, kKeep)},
    {"TilesKeepOddSizes", 101, 77, {true, 16, 16}, Options(0, 0, 0, 0, 0, kKeep)},
    {"TilesDropOddSizes", 101, 77, {true, 16, 16}, Options(0, 0, 0, 0, 0, kDrop)},
    {"CountsKeep", 101, 77, {false, 6, 5}, Options(0, 0, 0, 0, 0, kKeep)},
    {"CountsDropWithSpacing", 101, 77, {false, 6, 5}, Options(2, 3, 3, 1, 2, kDrop)},
    {"KeepOnlyTheSpacingLeft", 2 * 10 + 2 + 1, 40, {true, 10, 20}, Options(0, 0, 2, 0, 1, kKeep)},
    {"TallTilesInBands", 64, 3000, {false, 2, 3}, Options(2, 1, 3, 5, 4, kKeep)},
};

// Grids the picture refuses: no layout.
const GridCase kRefusedCases[] = {
    {"NotFitting", 101, 77, {true, 20, 20}, Options(1, 1, 2, 2, 0, kRefuse)},
    {"MarginsLeaveNothing", 40, 30, {false, 2, 2}, Options(20, 0, 0, 0, 0, kKeep)},
    {"CountsTooManyForTheSpacing", 40, 30, {false, 10, 2}, Options(0, 0, 4, 0, 0, kKeep)},
};

class GridLayouts : public testing::TestWithParam<GridCase> {};

TEST_P(GridLayouts, LaysOutTheRectanglesOfAPlainWalk) {
  const GridCase& c = GetParam();
  const std::optional<GridLayout> layout = LayOutGrid(c.width, c.height, c.request, c.options);
  const std::vector<Rectangle> expected = ExpectedTiles(c);
  if (expected.empty()) {
    EXPECT_FALSE(layout.has_value());
    return;
  }
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(LaidOutTiles(*layout), expected);
  for (const Rectangle& tile : expected) {
    EXPECT_TRUE(tile.x >= 0 && tile.y >= 0 && tile.width > 0 && tile.height > 0 && tile.x + tile.width <= c.width &&
                tile.y + tile.height <= c.height);
  }
  EXPECT_EQ(layout->Plain(), c.name == "Plain");
}

INSTANTIATE_TEST_SUITE_P(Table, GridLayouts, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GridCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Refused, GridLayouts, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<GridCase>& info) { return info.param.name; });

TEST(GridNeeds, GivesTheSidesOnWhichTheGridFits) {
  // Tiles of 16 with a margin of 1 and spacing of 2: 1 + 16 + (2 + 16) * k + 1.
  const SidesNeeded tiles = NeededSides(101, true, 16, 1, 2);
  EXPECT_EQ(tiles.below, 2 + 5 * 16 + 4 * 2);
  EXPECT_EQ(tiles.above, 2 + 6 * 16 + 5 * 2);
  // Five columns with a margin of 3 and spacing of 1: 6 + 5 * size + 4.
  const SidesNeeded counts = NeededSides(101, false, 5, 3, 1);
  EXPECT_EQ(counts.below, 6 + 5 * 18 + 4);
  EXPECT_EQ(counts.above, 6 + 5 * 19 + 4);
  for (const int64_t side : {tiles.below, tiles.above}) {
    EXPECT_FALSE(LayOutSide(static_cast<int32_t>(side), true, 16, 1, 2, kRefuse).empty()) << side;
  }
  for (const int64_t side : {counts.below, counts.above}) {
    EXPECT_FALSE(LayOutSide(static_cast<int32_t>(side), false, 5, 3, 1, kRefuse).empty()) << side;
  }
}

// The pictures the cuts read: a BMP file (read in any order), a progressive JPEG file
// (read in order), one with restart markers and one without them (both in bands).
enum class Source { Bmp, JpegInOrder, JpegInBands, JpegWithoutMarkers };

struct Picture {
  std::string path;
  std::shared_ptr<PixelBuffer> pixels;  // as the windows decode them
};

Picture MakePicture(Source source, int32_t width, int32_t height, const std::string& folder) {
  if (source == Source::Bmp) {
    const std::shared_ptr<PixelBuffer> pixels = PixelBuffer::Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* pixel = pixels->Row(y) + static_cast<std::size_t>(x) * 3;
        pixel[0] = static_cast<uint8_t>(x * 7 + y);
        pixel[1] = static_cast<uint8_t>(y * 5 + 3);
        pixel[2] = static_cast<uint8_t>(x ^ (y * 3));
      }
    }
    const std::string path = folder + "/picture.bmp";
    WriteBmp24File(PixelView::Of(*pixels), path);
    return {path, pixels};
  }
  const JpegRecipe recipe = Recipe(width, height, 3, 2, 2, source == Source::JpegInBands ? 1 : 0);
  const std::vector<uint8_t> jpeg = EncodeJpeg(source == Source::JpegInOrder ? Progressive(recipe) : recipe);
  const std::string path = folder + "/picture.jpg";
  WriteTextFile(path, std::string(jpeg.begin(), jpeg.end()));
  return {path, DecodeJpeg(jpeg)};
}

struct Kind {
  const char* extension;
  TileWriter write;
  const BandedWriting* in_bands;
};

class GridCutting : public testing::TestWithParam<GridCase> {
 protected:
  ScopedTmpDir tmp_;
  TempFolder root_;
};

TEST_P(GridCutting, WritesTheCropsOfTheRectangles) {
  const GridCase& c = GetParam();
  const std::vector<Rectangle> expected = ExpectedTiles(c);
  ASSERT_FALSE(expected.empty());
  const std::optional<GridLayout> layout = LayOutGrid(c.width, c.height, c.request, c.options);
  ASSERT_TRUE(layout.has_value());
  const Kind kinds[] = {{"bmp", WriteBmp24File, &kBmp24InBands}, {"png", WritePngFile, &kPngInBands}};
  int run = 0;
  for (const Source kind_of_source :
       {Source::Bmp, Source::JpegInOrder, Source::JpegInBands, Source::JpegWithoutMarkers}) {
    const std::string picture_folder = root_.Path() + "/picture" + std::to_string(run);
    std::filesystem::create_directory(picture_folder);
    const Picture picture = MakePicture(kind_of_source, c.width, c.height, picture_folder);
    for (const Kind& kind : kinds) {
      // The crops written by the same writer from the windows' pixels.
      const std::string reference = root_.Path() + "/reference" + std::to_string(++run) + "/";
      std::filesystem::create_directory(reference);
      for (std::size_t k = 0; k < expected.size(); ++k) {
        const Rectangle& r = expected[k];
        kind.write(PixelView::Of(*picture.pixels).Part(r.x, r.y, r.width, r.height),
                   reference + std::to_string(k + 1) + "." + kind.extension);
      }
      for (const int threads : {1, 4}) {
        for (const int64_t budget : {int64_t{0}, int64_t{1}}) {
          const std::string folder = root_.Path() + "/cut" + std::to_string(++run) + "/";
          std::filesystem::create_directory(folder);
          const std::unique_ptr<RowSource> source = OpenRowSource(picture.path);
          EXPECT_EQ(source->AnyOrder(), kind_of_source != Source::JpegInOrder &&
                                            (kind_of_source != Source::JpegWithoutMarkers ||
                                             UsableCores() >= kMinCoresForPreScan));
          StreamedCut cut;
          cut.layout = &*layout;
          cut.columns = layout->ColumnCount();
          cut.rows = layout->RowCount();
          cut.threads = threads;
          cut.budget = budget;
          cut.write = kind.write;
          cut.in_bands = kind.in_bands;
          cut.path_of = [&](int32_t k) { return folder + std::to_string(k + 1) + "." + kind.extension; };
          // A budget below one row of tiles: tall BMP tiles from a BMP picture are
          // written in bands (for tiles of few rows, a reader's working memory or a
          // PNG file's open compressor costs more than a whole row of tiles, so the
          // plan may keep whole rows).
          if (budget > 0 && kind.in_bands == &kBmp24InBands && kind_of_source == Source::Bmp &&
              c.name.starts_with("Tall")) {
            EXPECT_GT(PlanStreamedCut(*source, cut).bands_per_row, 1) << threads << " threads";
          }
          CutStreamed(*source, cut);
          const std::string what = std::string(kind.extension) + ", source " +
                                   std::to_string(static_cast<int>(kind_of_source)) + ", " + std::to_string(threads) +
                                   " threads, budget " + std::to_string(budget);
          ASSERT_EQ(FolderEntries(folder).size(), expected.size()) << what;
          for (std::size_t k = 1; k <= expected.size(); ++k) {
            const std::string name = std::to_string(k) + "." + kind.extension;
            ASSERT_EQ(FileBytes(folder + name), FileBytes(reference + name)) << name << ", " << what;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GridCutting, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GridCase>& info) { return info.param.name; });

}  // namespace
