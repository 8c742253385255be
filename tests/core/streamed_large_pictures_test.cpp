// The streamed cutting of pictures larger than a picture held whole may be (3 GiB): a
// 40 000 × 30 000 BMP file (3.6 GB, sparse, so that it costs no disk: only the rows
// around the tiles hold pixels) and a 65 000 × 16 600 JPEG file of flat blocks with a
// restart marker at every row of blocks (3.2 GB decoded) are cut into a few small tiles
// far apart under a budget of a few MiB; every pixel of every tile is checked. A
// progressive picture, whose coefficients are held, is refused for the memory they
// take, not for its size.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/grid_layout.h"
#include "core/row_sources.h"
#include "core/streamed_cutting.h"
#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_writer.h"
#include "platform/graphics/pixel_buffer.h"
#include "support/block_jpeg.h"
#include "support/jpeg_writer.h"
#include "support/memory_budget.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kTile = 512;
constexpr int64_t kBudget = int64_t{16} << 20;

// Three columns and three rows of tiles of kTile pixels, the first and last at the
// picture's edges, the middle one between: nine tiles far apart.
GridLayout FarApartTiles(int32_t width, int32_t height) {
  GridOptions options;
  options.spacing_x = (width - 3 * kTile) / 2;
  options.spacing_y = (height - 3 * kTile) / 2;
  const std::optional<GridLayout> layout = LayOutGrid(width, height, {true, kTile, kTile}, options);
  EXPECT_TRUE(layout.has_value());
  EXPECT_EQ(layout->ColumnCount() * layout->RowCount(), 9);
  return *layout;
}

void PutU16(Bytes& out, std::size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(Bytes& out, std::size_t at, uint32_t v) {
  PutU16(out, at, v & 0xFFFF);
  PutU16(out, at + 2, v >> 16);
}

// The bytes (blue, green, red) of the BMP picture's pixel (x, y) where it holds any.
uint8_t BmpByte(int64_t x, int64_t y, int channel) {
  return static_cast<uint8_t>(channel == 0 ? x * 7 + y : channel == 1 ? x + 3 * y : (x ^ y) + 1);
}

// A 24-bit bottom-up BMP file of `width` x `height` pixels, made sparse: its rows are
// zero (black) but for the tiles of `layout` and 8 pixels around each (none for a
// plain grid).
void WriteSparseBmp(const std::string& path, int32_t width, int32_t height, const GridLayout& layout) {
  const int64_t row_bytes = int64_t{width} * 3;  // a multiple of 4 for the widths here
  Bytes head(54, 0);
  head[0] = 'B';
  head[1] = 'M';
  PutU32(head, 2, static_cast<uint32_t>(54 + row_bytes * height));
  PutU32(head, 10, 54);
  PutU32(head, 14, 40);
  PutU32(head, 18, static_cast<uint32_t>(width));
  PutU32(head, 22, static_cast<uint32_t>(height));
  PutU16(head, 26, 1);
  PutU16(head, 28, 24);
  PutU32(head, 34, static_cast<uint32_t>(row_bytes * height));
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), 54);
  ASSERT_EQ(ftruncate(fd, 54 + row_bytes * height), 0);
  Bytes row;
  for (const GridSpan& down : layout.Plain() ? std::vector<GridSpan>{} : layout.rows) {
    for (const GridSpan& across : layout.columns) {
      const int32_t left = std::max(0, across.start - 8), right = std::min(width, across.End() + 8);
      for (int32_t y = std::max(0, down.start - 8); y < std::min(height, down.End() + 8); ++y) {
        row.clear();
        for (int32_t x = left; x < right; ++x) {
          for (int c = 0; c < 3; ++c) row.push_back(BmpByte(x, y, c));
        }
        const int64_t at = 54 + (int64_t{height} - 1 - y) * row_bytes + int64_t{left} * 3;
        ASSERT_EQ(pwrite(fd, row.data(), row.size(), at), static_cast<ssize_t>(row.size()));
      }
    }
  }
  ASSERT_EQ(close(fd), 0);
}

// Block (bx, by) of the JPEG picture is the grey (5 bx + 3 by) mod 256.
int FlatDc(int32_t bx, int32_t by) { return ((bx * 5 + by * 3) % 256 - 128) * 8; }
uint8_t JpegByte(int64_t x, int64_t y, int) { return static_cast<uint8_t>((x / 8 * 5 + y / 8 * 3) % 256); }

void WriteBlockJpeg(const std::string& path, int32_t width, int32_t height, const GridLayout&) {
  const Bytes jpeg = FlatBlocksJpeg(width, height, FlatDc);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, jpeg.data(), jpeg.size()), static_cast<ssize_t>(jpeg.size()));
  ASSERT_EQ(close(fd), 0);
}

struct LargePicture {
  const char* name;
  const char* file;
  int32_t width, height;
  void (*make)(const std::string& path, int32_t width, int32_t height, const GridLayout& layout);
  uint8_t (*expected)(int64_t x, int64_t y, int channel);
};

void PrintTo(const LargePicture& picture, std::ostream* out) { *out << picture.name; }

// A tile's BMP file, bottom-up, checked pixel by pixel against the picture's.
void CheckTile(const std::string& path, const GridSpan& across, const GridSpan& down, const LargePicture& picture) {
  const Bytes file = FileBytes(path);
  const std::size_t stride = static_cast<std::size_t>(across.size) * 3;
  ASSERT_EQ(file.size(), 54 + stride * static_cast<std::size_t>(down.size)) << path;
  int wrong = 0;
  for (int32_t y = 0; y < down.size; ++y) {
    const uint8_t* row = file.data() + 54 + stride * static_cast<std::size_t>(down.size - 1 - y);
    for (int32_t x = 0; x < across.size; ++x) {
      for (int c = 0; c < 3; ++c) wrong += row[x * 3 + c] != picture.expected(across.start + x, down.start + y, c);
    }
  }
  EXPECT_EQ(wrong, 0) << path << " at " << across.start << ", " << down.start;
}

class LargePictures : public testing::TestWithParam<LargePicture> {};

TEST_P(LargePictures, AreCutInBandsUnderASmallBudget) {
  const LargePicture& picture = GetParam();
  ASSERT_GT(int64_t{picture.width} * picture.height * 3, kMaxPictureBytes);
  TempFolder folder;
  const std::string path = folder.Path() + "/" + picture.file;
  const GridLayout layout = FarApartTiles(picture.width, picture.height);
  picture.make(path, picture.width, picture.height, layout);

  const std::unique_ptr<RowSource> source = OpenRowSource(path);
  EXPECT_EQ(source->Width(), picture.width);
  EXPECT_EQ(source->Height(), picture.height);
  EXPECT_TRUE(source->AnyOrder());
  StreamedCut cut;
  cut.layout = &layout;
  cut.path_of = [&](int32_t k) { return folder.Path() + "/" + std::to_string(k + 1) + ".bmp"; };
  cut.write = WriteBmp24File;
  cut.in_bands = &kBmp24InBands;
  cut.threads = 2;
  cut.budget = kBudget;
  const StreamedPlan plan = PlanStreamedCut(*source, cut);
  EXPECT_LE(plan.bytes, kBudget);
  EXPECT_GT(plan.bands_per_row, 1);
  CutStreamed(*source, cut);

  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) {
      CheckTile(folder.Path() + "/" + std::to_string(r * 3 + c + 1) + ".bmp", layout.columns[static_cast<std::size_t>(c)],
                layout.rows[static_cast<std::size_t>(r)], picture);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LargePictures,
                         testing::Values(LargePicture{"Bmp", "large.bmp", 40000, 30000, WriteSparseBmp, BmpByte},
                                         LargePicture{"Jpeg", "large.jpg", 65000, 16600, WriteBlockJpeg, JpegByte}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tile whose BMP file would be larger than its 32-bit sizes can say (4.8 GB) is
// refused when its file is begun, and leaves no file.
TEST(LargeTiles, BeyondWhatABmpFileHoldsAreRefused) {
  TempFolder folder;
  const std::string path = folder.Path() + "/large.bmp";
  WriteSparseBmp(path, 40000, 40000, PlainLayout(40000, 40000, 1, 1));
  const std::unique_ptr<RowSource> source = OpenRowSource(path);
  StreamedCut cut;
  cut.columns = 1;
  cut.rows = 1;
  cut.path_of = [&](int32_t k) { return folder.Path() + "/" + std::to_string(k + 1) + ".bmp"; };
  cut.write = WriteBmp24File;
  cut.in_bands = &kBmp24InBands;
  cut.budget = kBudget;
  try {
    CutStreamed(*source, cut);
    ADD_FAILURE() << "not refused";
  } catch (const EOutOfResources& error) {
    EXPECT_STREQ(error.what(), "Picture too large (40000 × 40000 pixels) for a BMP file");
  }
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"large.bmp"});
}

// A progressive picture of 60 000 × 30 000 pixels, whose coefficients (3.6 GB) are held
// while it is read, is refused for the memory they take when it is not there; its file
// is padded after its end to the length its blocks need, which is all its header is
// checked against.
TEST(LargeProgressivePicture, IsRefusedForTheMemoryItsCoefficientsTake) {
  Bytes jpeg = EncodeJpeg(Progressive(Recipe(64, 64, 1, 0, 0)));
  std::size_t frame = 2;
  while (frame + 3 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC2)) ++frame;
  ASSERT_LT(frame + 9, jpeg.size());
  jpeg[frame + 5] = 30000 >> 8;
  jpeg[frame + 6] = 30000 & 0xFF;
  jpeg[frame + 7] = 60000 >> 8;
  jpeg[frame + 8] = 60000 & 0xFF;
  jpeg.resize(std::size_t{60000} * 30000 / 64 / 8 + 1024, 0);
  TempFolder folder;
  const std::string path = folder.Path() + "/progressive.jpg";
  WriteTextFile(path, std::string(jpeg.begin(), jpeg.end()));

  const std::unique_ptr<RowSource> source = OpenRowSource(path);
  EXPECT_GT(source->HeldBytes(), kMaxPictureBytes);
  StreamedCut cut;
  cut.columns = 2;
  cut.rows = 2;
  cut.path_of = [&](int32_t k) { return folder.Path() + "/" + std::to_string(k + 1) + ".bmp"; };
  cut.write = WriteBmp24File;
  cut.in_bands = &kBmp24InBands;
  cut.budget = kBudget;
  const ScopedMemoryBudget budget(int64_t{1} << 30);
  try {
    CutStreamed(*source, cut);
    ADD_FAILURE() << "not refused";
  } catch (const EOutOfResources& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Not enough memory to cut a picture of 60000 × 30000 pixels: "))
        << error.what();
  }
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"progressive.jpg"});
}

}  // namespace
