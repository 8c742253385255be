// The streamed cutting of pictures in layouts other than the windows' (RGBA, 16-bit
// grey, palette): each tile holds the bytes of its rectangle of the picture exactly,
// with the picture's layout and colour profile, whole rows of tiles at a time or in
// bands, on one thread or several, from a source read in any order or only in order
// (also for a grid whose rows of tiles overlap); its budget counts the layout's bytes;
// and rows converted on the way (core/converted_rows.h) are those ConvertRow gives.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/converted_rows.h"
#include "core/grid_layout.h"
#include "core/streamed_cutting.h"
#include "platform/graphics/pixel_conversion.h"
#include "support/layout_source.h"

using namespace mosaic;
using mosaic::test::LayoutSource;

namespace {

using Bytes = std::vector<uint8_t>;

// What a writer was given for one tile: its bytes row after row, its layout and profile.
struct Written {
  Bytes bytes;
  PixelLayout layout;
  Bytes profile;
};

// Tiles caught by path, from any thread.
struct Catch {
  std::mutex mutex;
  std::map<std::string, Written> tiles;

  void Put(const std::string& path, Written written) {
    const std::lock_guard lock(mutex);
    tiles[path] = std::move(written);
  }
};

Bytes RowsOf(const PixelView& view) {
  Bytes bytes;
  for (int32_t y = 0; y < view.height; ++y) bytes.insert(bytes.end(), view.Row(y), view.Row(y) + view.RowBytes());
  return bytes;
}

Bytes ProfileOf(const PixelView& view) {
  return view.colour_profile != nullptr ? *view.colour_profile : Bytes{};
}

// A file written in bands, caught whole at its commit: the bands' layout must be the
// same throughout.
Catch* g_banded = nullptr;

class CaughtInBands : public FileInBands {
 public:
  CaughtInBands(std::string path, int32_t width, int32_t height) : path_(std::move(path)), width_(width), height_(height) {}
  void WriteBand(const PixelView& band, int32_t first_row) override {
    if (written_.bytes.empty()) {
      written_.layout = band.Layout();
      written_.profile = ProfileOf(band);
      written_.bytes.resize(static_cast<std::size_t>(width_) * height_ * band.PixelBytes());
    }
    EXPECT_EQ(band.Layout(), written_.layout);
    EXPECT_EQ(band.width, width_);
    const std::size_t row_bytes = band.RowBytes();
    for (int32_t y = 0; y < band.height; ++y) {
      std::copy(band.Row(y), band.Row(y) + row_bytes,
                written_.bytes.begin() + static_cast<std::ptrdiff_t>(row_bytes * (first_row + y)));
    }
  }
  void Park() override {}
  void Commit() override { g_banded->Put(path_, std::move(written_)); }

 private:
  std::string path_;
  int32_t width_;
  int32_t height_;
  Written written_;
};

std::unique_ptr<FileInBands> OpenCaught(const std::string& path, int32_t width, int32_t height) {
  return std::make_unique<CaughtInBands>(path, width, height);
}

int64_t NoBytes(int32_t) { return 0; }

const BandedWriting kCaughtInBands{OpenCaught, true, NoBytes};

PixelLayout Named(const std::string& name) {
  if (name == "rgba8") return {PixelChannels::kRgba, 8, nullptr};
  if (name == "grey16") return {PixelChannels::kGrey, 16, nullptr};
  if (name == "rgb16") return {PixelChannels::kRgb, 16, nullptr};
  return {PixelChannels::kPalette, 8, mosaic::test::MadeUpPalette(13)};
}

struct LayoutCase {
  std::string layout;
  bool any_order;
  int threads;
  int64_t budget;   // 0: the default; 1: bands of one row
  bool overlapping;  // rows of tiles that share rows, and columns
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.layout << (c.any_order ? " any order" : " in order") << ", " << c.threads << " threads, budget "
       << c.budget << (c.overlapping ? ", overlapping" : "");
}

// 6 x 4 tiles of 10 x 7 pixels, or with an overlap of 3 pixels.
GridLayout GridOf(bool overlapping) {
  GridOptions options;
  options.overlap = overlapping ? 3 : 0;
  return *LayOutGrid(60, 28, GridRequest{false, 6, 4}, options);
}

class StreamedLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(StreamedLayouts, EveryTileHoldsItsRectangleInThePicturesLayout) {
  const LayoutCase& c = GetParam();
  LayoutSource source(60, 28, Named(c.layout), c.any_order, 5);
  const GridLayout grid = GridOf(c.overlapping);
  Catch whole;
  Catch banded;
  g_banded = &banded;
  StreamedCut cut;
  cut.layout = &grid;
  cut.threads = c.threads;
  cut.budget = c.budget;
  cut.path_of = [](int32_t k) { return std::to_string(k); };
  cut.write = [&whole](const PixelView& tile, const std::string& path) {
    whole.Put(path, Written{RowsOf(tile), tile.Layout(), ProfileOf(tile)});
  };
  cut.in_bands = &kCaughtInBands;
  if (c.budget == 1) {
    ASSERT_GT(PlanStreamedCut(source, cut).bands_per_row, 1);
  }
  CutStreamed(source, cut);

  std::map<std::string, Written>& tiles = c.budget == 1 ? banded.tiles : whole.tiles;
  EXPECT_TRUE((c.budget == 1 ? whole : banded).tiles.empty());
  ASSERT_EQ(tiles.size(), grid.rows.size() * grid.columns.size());
  for (std::size_t r = 0; r < grid.rows.size(); ++r) {
    for (std::size_t col = 0; col < grid.columns.size(); ++col) {
      const std::string path = std::to_string(r * grid.columns.size() + col);
      const GridSpan& row = grid.rows[r];
      const GridSpan& column = grid.columns[col];
      Bytes expected;
      for (int32_t y = row.start; y < row.End(); ++y) {
        const Bytes part = source.Expected(column.start, y, column.size);
        expected.insert(expected.end(), part.begin(), part.end());
      }
      const Written& tile = tiles[path];
      EXPECT_EQ(tile.bytes, expected) << "tile " << path;
      EXPECT_EQ(tile.layout, source.Layout()) << "tile " << path;
      EXPECT_EQ(tile.profile, source.ColourProfile()) << "tile " << path;
    }
  }
}

std::vector<LayoutCase> Cases() {
  std::vector<LayoutCase> cases;
  for (const char* layout : {"rgba8", "grey16", "palette"}) {
    for (const bool any_order : {true, false}) {
      for (const int threads : {1, 4}) {
        for (const int64_t budget : {int64_t{0}, int64_t{1}}) {
          for (const bool overlapping : {false, true}) cases.push_back({layout, any_order, threads, budget, overlapping});
        }
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, StreamedLayouts, testing::ValuesIn(Cases()));

// The default budget is a fifth of the decoded picture in its layout's bytes: a
// 16-bit RGB picture of 4096 x 4096 (96 MiB) gets more than a 24-bit one would (48 MiB),
// and its plan, in bands of rows 6 bytes a pixel, keeps to it.
TEST(StreamedLayoutBudget, CountsTheLayoutsBytes) {
  LayoutSource source(4096, 4096, Named("rgb16"), true);
  StreamedCut cut;
  cut.columns = 2;
  cut.rows = 2;
  cut.in_bands = &kCaughtInBands;
  cut.threads = 1;
  const int64_t own = StreamedBudget(int64_t{4096} * 4096 * 6);
  const int64_t as_bgr8 = StreamedBudget(int64_t{4096} * 4096 * 3);
  if (own == as_bgr8) GTEST_SKIP() << "too little memory available to tell the budgets apart";
  const StreamedPlan plan = PlanStreamedCut(source, cut);
  EXPECT_LE(plan.bytes, own);
  EXPECT_GT(plan.bytes, as_bgr8);
  EXPECT_GE(plan.bytes, int64_t{plan.buffers} * plan.band_rows * 4096 * 6);
}

// Rows converted where they were read: a 16-bit RGBA picture into kBgr8 on a
// background, and into 8-bit RGBA, give ConvertRow's bytes of each row; the buffers it
// asks for are as wide as the wider row.
TEST(ConvertedRows, GiveEachRowConverted) {
  LayoutSource source(33, 9, {PixelChannels::kRgba, 16, nullptr}, true, 3);
  for (const PixelLayout& into : {kBgr8, PixelLayout{PixelChannels::kRgba, 8, nullptr}}) {
    ConvertedRows converted(source, into, RGB(10, 200, 30));
    EXPECT_EQ(converted.Layout(), into);
    EXPECT_EQ(converted.Stride(), source.Stride());
    EXPECT_EQ(converted.ColourProfile(), source.ColourProfile());
    const std::size_t stride = converted.Stride();
    Bytes rows(stride * 5);
    converted.Read(2, 7, rows.data(), stride);
    for (int32_t y = 2; y < 7; ++y) {
      const Bytes original = source.Expected(0, y, 33);
      Bytes expected(33 * into.BytesPerPixel());
      ConvertRow(source.Layout(), into, original.data(), 33, expected.data(), RGB(10, 200, 30));
      const uint8_t* row = rows.data() + stride * static_cast<std::size_t>(y - 2);
      EXPECT_EQ(Bytes(row, row + expected.size()), expected) << y;
    }
  }
}

// Grey of 8 bits into kBgr8: the rows grow, and the buffers with them.
TEST(ConvertedRows, AskForBuffersAsWideAsTheWiderRow) {
  LayoutSource source(20, 3, {PixelChannels::kGrey, 8, nullptr}, false);
  ConvertedRows converted(source, kBgr8, clBlack);
  ASSERT_EQ(converted.Stride(), 60u);
  Bytes rows(60 * 3);
  converted.Read(0, 3, rows.data(), 60);
  for (int32_t y = 0; y < 3; ++y) {
    const Bytes grey = source.Expected(0, y, 20);
    for (int32_t x = 0; x < 20; ++x) {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(rows[static_cast<std::size_t>(y * 60 + x * 3 + k)], grey[static_cast<std::size_t>(x)]);
    }
  }
}

}  // namespace
