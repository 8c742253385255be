// The upright rows of a picture stored in each of the eight orientations, in layouts of
// 1 to 8 bytes a pixel, against the upright picture built independently from the stored
// one by mirrors and a transpose (the way EXIF describes each orientation), read in
// bands of every height, in order and out of it, and from several threads at once. The
// held picture is counted in HeldBytes, so the cutting refuses one too large before it
// reads a row; a read that fails fails every later read too.
#include "core/oriented_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/streamed_cutting.h"
#include "platform/base/errors.h"
#include "support/memory_budget.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

// A stored picture whose every byte tells its pixel's place and its byte within the
// pixel, so a pixel moved whole to a wrong place, or split, shows.
uint8_t StoredByte(int32_t x, int32_t y, std::size_t b) {
  return static_cast<uint8_t>(x * 7 + y * 31 + static_cast<int32_t>(b) * 101 + (x * y) % 13);
}

// A source of rows of a picture stored turned, counting its reads; a read fails when
// asked.
class StoredSource : public RowSource {
 public:
  StoredSource(int32_t width, int32_t height, PixelLayout layout, int orientation, bool any_order)
      : width_(width), height_(height), layout_(std::move(layout)), orientation_(orientation), any_order_(any_order) {}
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  const PixelLayout& Layout() const override { return layout_; }
  // Wider than its rows, as a BMP reader's are, so a stride mixed up with a width shows.
  std::size_t Stride() const override { return static_cast<std::size_t>(width_) * layout_.BytesPerPixel() + 5; }
  bool AnyOrder() const override { return any_order_; }
  int64_t HeldBytes() const override { return 1000; }
  int Orientation() const override { return orientation_; }
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) override {
    ++reads;
    if (fail) throw EInvalidGraphic("Cannot decode: damaged");
    const std::size_t bytes = layout_.BytesPerPixel();
    for (int32_t y = first; y < end; ++y) {
      for (int32_t x = 0; x < width_; ++x) {
        for (std::size_t b = 0; b < bytes; ++b) {
          into[static_cast<std::size_t>(y - first) * stride + static_cast<std::size_t>(x) * bytes + b] =
              StoredByte(x, y, b);
        }
      }
    }
  }
  std::atomic<int> reads{0};
  bool fail = false;

 private:
  int32_t width_, height_;
  PixelLayout layout_;
  int orientation_;
  bool any_order_;
};

// A picture as pixels of `bytes` bytes, with the three moves that make every
// orientation upright.
struct Picture {
  int32_t width = 0, height = 0;
  std::size_t bytes = 0;
  Bytes pixels;  // rows without padding
  const uint8_t* At(int32_t x, int32_t y) const {
    return &pixels[(static_cast<std::size_t>(y) * width + x) * bytes];
  }
};

Picture Moved(const Picture& from, int32_t width, int32_t height, auto source_of) {
  Picture to{width, height, from.bytes, Bytes(static_cast<std::size_t>(width) * height * from.bytes)};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const auto [sx, sy] = source_of(x, y);
      std::copy_n(from.At(sx, sy), from.bytes, &to.pixels[(static_cast<std::size_t>(y) * width + x) * from.bytes]);
    }
  }
  return to;
}
Picture MirrorLeftRight(const Picture& p) {
  return Moved(p, p.width, p.height, [&](int32_t x, int32_t y) { return std::pair{p.width - 1 - x, y}; });
}
Picture MirrorTopBottom(const Picture& p) {
  return Moved(p, p.width, p.height, [&](int32_t x, int32_t y) { return std::pair{x, p.height - 1 - y}; });
}
Picture Transposed(const Picture& p) {
  return Moved(p, p.height, p.width, [](int32_t x, int32_t y) { return std::pair{y, x}; });
}

// What EXIF's orientations say to do to the stored picture: 6 is turned a quarter
// clockwise (transposed, then mirrored left to right), 8 a quarter anticlockwise, 7
// transversed (transposed, then turned half round).
Picture Upright(const Picture& stored, int orientation) {
  switch (orientation) {
    case 2: return MirrorLeftRight(stored);
    case 3: return MirrorTopBottom(MirrorLeftRight(stored));
    case 4: return MirrorTopBottom(stored);
    case 5: return Transposed(stored);
    case 6: return MirrorLeftRight(Transposed(stored));
    case 7: return MirrorTopBottom(MirrorLeftRight(Transposed(stored)));
    case 8: return MirrorTopBottom(Transposed(stored));
    default: return stored;
  }
}

Picture StoredPicture(int32_t width, int32_t height, std::size_t bytes) {
  Picture p{width, height, bytes, Bytes(static_cast<std::size_t>(width) * height * bytes)};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      for (std::size_t b = 0; b < bytes; ++b) p.pixels[(static_cast<std::size_t>(y) * width + x) * bytes + b] = StoredByte(x, y, b);
    }
  }
  return p;
}

// Rows `first` to `end` of a source into a buffer with a stride of its own, compared
// with the expected picture's rows.
void ExpectRows(RowSource& rows, const Picture& expected, int32_t first, int32_t end) {
  const std::size_t row_bytes = static_cast<std::size_t>(expected.width) * expected.bytes;
  const std::size_t stride = row_bytes + 3;
  Bytes band(stride * static_cast<std::size_t>(end - first), 0xEE);
  rows.Read(first, end, band.data(), stride);
  for (int32_t y = first; y < end; ++y) {
    const Bytes got(band.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y - first)),
                    band.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(y - first) + row_bytes));
    const Bytes want(expected.At(0, y), expected.At(0, y) + row_bytes);
    ASSERT_EQ(got, want) << "row " << y << " of rows " << first << " to " << end;
    // Nothing written past the row.
    ASSERT_EQ(band[stride * static_cast<std::size_t>(y - first) + row_bytes], 0xEE) << "row " << y;
  }
}

struct LayoutCase {
  const char* name;
  PixelLayout layout;
};

const LayoutCase kLayouts[] = {
    {"grey8", PixelLayout{PixelChannels::kGrey, 8, nullptr}},
    {"grey_alpha16", PixelLayout{PixelChannels::kGreyAlpha, 16, nullptr}},
    {"rgb8", PixelLayout{PixelChannels::kRgb, 8, nullptr}},
    {"rgba8", PixelLayout{PixelChannels::kRgba, 8, nullptr}},
    {"rgb16", PixelLayout{PixelChannels::kRgb, 16, nullptr}},
    {"rgba16", PixelLayout{PixelChannels::kRgba, 16, nullptr}},
};

struct OrientedCase {
  int orientation;
  LayoutCase layout;
  bool any_order;
};

void PrintTo(const OrientedCase& c, std::ostream* out) {
  *out << "orientation " << c.orientation << ", " << c.layout.name << (c.any_order ? ", any order" : ", in order");
}

class OrientedRowsCases : public testing::TestWithParam<OrientedCase> {};

TEST_P(OrientedRowsCases, GivesTheUprightPictureInEveryBand) {
  const OrientedCase& c = GetParam();
  constexpr int32_t kWidth = 13, kHeight = 7;
  auto stored = std::make_unique<StoredSource>(kWidth, kHeight, c.layout.layout, c.orientation, c.any_order);
  StoredSource& source = *stored;
  OrientedRows rows(std::move(stored), c.orientation);
  const Picture expected = Upright(StoredPicture(kWidth, kHeight, c.layout.layout.BytesPerPixel()), c.orientation);

  EXPECT_EQ(rows.Width(), expected.width);
  EXPECT_EQ(rows.Height(), expected.height);
  EXPECT_EQ(rows.Layout(), c.layout.layout);
  EXPECT_EQ(rows.Orientation(), 1);
  const bool holds = c.orientation >= 3;
  EXPECT_EQ(rows.AnyOrder(), holds || c.any_order);
  EXPECT_EQ(rows.HeldBytes(), 1000 + (holds ? static_cast<int64_t>(source.Stride()) * kHeight : 0));
  EXPECT_GE(rows.Stride(), static_cast<std::size_t>(rows.Width()) * c.layout.layout.BytesPerPixel());

  // In order, in bands of every height; then, where any order is allowed, backwards.
  for (int32_t band = 1; band <= expected.height; ++band) {
    if (band > 1 && !rows.AnyOrder()) break;  // a source read in order is read once
    for (int32_t first = 0; first < expected.height; first += band) {
      ExpectRows(rows, expected, first, std::min(first + band, expected.height));
    }
  }
  if (rows.AnyOrder()) {
    for (int32_t first = expected.height - 1; first >= 0; --first) ExpectRows(rows, expected, first, first + 1);
  }
  // A held picture is read from its source once, whatever is read of it.
  if (holds) {
    EXPECT_EQ(source.reads, 1);
  }
}

std::vector<OrientedCase> AllCases() {
  std::vector<OrientedCase> cases;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (const LayoutCase& layout : kLayouts) {
      for (bool any_order : {false, true}) cases.push_back({orientation, layout, any_order});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryOrientationAndLayout, OrientedRowsCases, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<OrientedCase>& info) {
                           return "o" + std::to_string(info.param.orientation) + "_" + info.param.layout.name +
                                  (info.param.any_order ? "_any" : "_in_order");
                         });

// A palette picture turns its indices; the palette stays the source's.
TEST(OrientedRows, TurnsPaletteIndicesAndKeepsThePalette) {
  auto palette = std::make_shared<const Palette>(Palette{{1, 2, 3, 255}, {4, 5, 6, 0}});
  const PixelLayout layout{PixelChannels::kPalette, 8, palette};
  OrientedRows rows(std::make_unique<StoredSource>(9, 4, layout, 6, false), 6);
  EXPECT_EQ(rows.Layout().palette, palette);
  ExpectRows(rows, Upright(StoredPicture(9, 4, 1), 6), 0, 9);
}

// The picture turned on several threads at once is read from its source once, and every
// thread gets the upright rows it asked for.
TEST(OrientedRows, ReadsFromSeveralThreadsAtOnce) {
  for (int orientation : {3, 6, 7}) {
    auto stored = std::make_unique<StoredSource>(61, 37, PixelLayout{PixelChannels::kRgba, 16, nullptr}, orientation, false);
    StoredSource& source = *stored;
    OrientedRows rows(std::move(stored), orientation);
    const Picture expected = Upright(StoredPicture(61, 37, 8), orientation);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 6; ++t) {
      threads.emplace_back([&, t] {
        for (int32_t first = t; first < expected.height; first += 6) ExpectRows(rows, expected, first, first + 1);
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(source.reads, 1) << orientation;
  }
}

TEST(OrientedRows, AFailedReadFailsEveryLaterRead) {
  auto stored = std::make_unique<StoredSource>(8, 8, kBgr8, 8, true);
  StoredSource& source = *stored;
  source.fail = true;
  OrientedRows rows(std::move(stored), 8);
  Bytes band(8 * 3);
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_THROW(rows.Read(attempt, attempt + 1, band.data(), 24), EInvalidGraphic);
  }
  // The source, which may read only in order, is not asked again.
  EXPECT_EQ(source.reads, 1);
}

// The picture held whole counts in the cutting's memory, which refuses a picture too
// large for what is available before a row is read; a turned picture read alone checks
// it too.
TEST(OrientedRows, APictureTooLargeToHoldIsRefusedBeforeItIsRead) {
  const PixelLayout rgba16{PixelChannels::kRgba, 16, nullptr};
  auto stored = std::make_unique<StoredSource>(2000, 1500, rgba16, 6, true);
  StoredSource& source = *stored;
  OrientedRows rows(std::move(stored), 6);
  const ScopedMemoryBudget budget(int64_t{10} << 20);
  StreamedCut cut;
  cut.columns = 2;
  cut.rows = 2;
  cut.path_of = [](int32_t k) { return "/nonexistent/" + std::to_string(k); };
  cut.write = [](const PixelView&, const std::string&) { ADD_FAILURE() << "a tile was written"; };
  try {
    CutStreamed(rows, cut);
    ADD_FAILURE() << "not refused";
  } catch (const EOutOfResources& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Not enough memory to cut a picture of 1500 × 2000 pixels: it needs "))
        << error.what();
  }
  Bytes row(static_cast<std::size_t>(rows.Width()) * 8);
  try {
    rows.Read(0, 1, row.data(), row.size());
    ADD_FAILURE() << "not refused";
  } catch (const EOutOfResources& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Not enough memory to cut a picture of 1500 × 2000 pixels"))
        << error.what();
  }
  EXPECT_EQ(source.reads, 0);
}

// A picture stored upright needs no turning: the source itself.
TEST(OrientedRows, UprightKeepsAnUprightSource) {
  auto stored = std::make_unique<StoredSource>(4, 3, kBgr8, 1, true);
  const RowSource* address = stored.get();
  EXPECT_EQ(mosaic::Upright(std::move(stored)).get(), address);
  auto turned = std::make_unique<StoredSource>(4, 3, kBgr8, 5, true);
  const std::unique_ptr<RowSource> upright = mosaic::Upright(std::move(turned));
  EXPECT_EQ(upright->Width(), 3);
  EXPECT_EQ(upright->Orientation(), 1);
}

}  // namespace
