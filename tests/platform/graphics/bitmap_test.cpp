#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_writer.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/system/files.h"
#include "support/bmp_bytes.h"
#include "support/temp_folder.h"
#include "support/whole_files.h"

using namespace mosaic;

namespace {

TColor Probe(const TBitmap& bitmap, int32_t x, int32_t y) { return bitmap.Canvas().Pixel(x, y); }

// A graphic kind that cannot become a bitmap, keeping TGraphic's default BitmapPixels.
class NonRaster : public TGraphic {
 public:
  explicit NonRaster(const char* kind) : kind_(kind) {}
  int32_t Width() const override { return 2; }
  int32_t Height() const override { return 2; }
  std::shared_ptr<const PixelBuffer> Image() const override { return PixelBuffer::Allocate(2, 2); }
  const char* KindName() const override { return kind_; }

 private:
  const char* kind_;
};

TEST(Bitmap, StartsEmptyWithAnImage) {
  TBitmap bitmap;
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
  ASSERT_NE(bitmap.Image(), nullptr);
  EXPECT_EQ(bitmap.Image()->width, 0);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pfDevice);
  EXPECT_EQ(std::string(bitmap.KindName()), "bitmap");
}

TEST(Bitmap, NewPixelsAreBlackAndResizingKeepsTheTopLeft) {
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Probe(bitmap, x, y), clBlack);
  }
  bitmap.Canvas().SetPixel(0, 0, RGB(1, 2, 3));
  bitmap.Canvas().SetPixel(2, 1, RGB(4, 5, 6));
  bitmap.SetWidth(4);
  EXPECT_EQ(Probe(bitmap, 0, 0), RGB(1, 2, 3));
  EXPECT_EQ(Probe(bitmap, 2, 1), RGB(4, 5, 6));
  EXPECT_EQ(Probe(bitmap, 3, 1), clBlack);
  bitmap.SetHeight(1);
  EXPECT_EQ(bitmap.Height(), 1);
  EXPECT_EQ(Probe(bitmap, 0, 0), RGB(1, 2, 3));
  bitmap.SetSize(0, 0);
  EXPECT_EQ(bitmap.Width(), 0);
}

struct BadSize {
  int32_t width, height;
  std::string message;
};

void PrintTo(const BadSize& b, std::ostream* os) { *os << b.width << " x " << b.height; }

class BitmapBadSizes : public testing::TestWithParam<BadSize> {};

TEST_P(BitmapBadSizes, AreRefusedAndTheBitmapStays) {
  TBitmap bitmap;
  bitmap.SetSize(2, 2);
  bitmap.Canvas().SetPixel(1, 1, RGB(9, 9, 9));
  try {
    bitmap.SetSize(GetParam().width, GetParam().height);
    ADD_FAILURE() << "accepted";
  } catch (const EOutOfResources& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
  EXPECT_EQ(bitmap.Width(), 2);
  EXPECT_EQ(Probe(bitmap, 1, 1), RGB(9, 9, 9));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BitmapBadSizes,
    testing::Values(BadSize{70000, 1, "Picture too large (70000 × 1 pixels)"},
                    BadSize{1, 65536, "Picture too large (1 × 65536 pixels)"},
                    // Each side allowed, but 65535 * 65535 * 3 bytes is over the 3 GiB limit.
                    BadSize{65535, 65535, "Picture too large (65535 × 65535 pixels)"},
                    BadSize{-1, 5, "Invalid picture size (-1 × 5 pixels)"}));

// A blank is white at every size; drawn on, alone or shared, it changes where it is
// drawn and nowhere else, and the bitmaps that share it keep their white.
TEST(Bitmap, BlankIsWhiteAndTakesDrawingLikeAnyPicture) {
  for (auto [width, height] : {std::pair{0, 0}, std::pair{7, 3}, std::pair{2000, 1500}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    TBitmap blank;
    blank.MakeBlank(width, height);
    ASSERT_EQ(blank.Width(), width);
    ASSERT_EQ(blank.Height(), height);
    if (width == 0) continue;
    TBitmap shared;
    shared.Assign(blank);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{width - 1, height - 1}, std::pair{width / 2, height / 2}}) {
      EXPECT_EQ(blank.Canvas().Pixel(x, y), clWhite);
    }
    shared.Canvas().SetPixel(1, 1, RGB(1, 2, 3));
    blank.Canvas().SetPixel(width - 1, height - 1, RGB(4, 5, 6));  // alone now
    EXPECT_EQ(shared.Canvas().Pixel(1, 1), RGB(1, 2, 3));
    EXPECT_EQ(shared.Canvas().Pixel(width - 1, height - 1), clWhite);
    EXPECT_EQ(blank.Canvas().Pixel(1, 1), clWhite);
    EXPECT_EQ(blank.Canvas().Pixel(width - 1, height - 1), RGB(4, 5, 6));
    EXPECT_EQ(blank.Canvas().Pixel(width - 2, height - 1), clWhite);
  }
}

TEST(Bitmap, AssignedBitmapSharesUntilTheCopyIsDrawnOn) {
  TBitmap source;
  source.SetSize(2, 1);
  source.Canvas().SetPixel(0, 0, RGB(10, 20, 30));
  TBitmap copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Image(), source.Image());  // shared, not copied
  copy.Canvas().SetPixel(0, 0, RGB(1, 1, 1));
  EXPECT_NE(copy.Image(), source.Image());
  EXPECT_EQ(Probe(source, 0, 0), RGB(10, 20, 30));
  EXPECT_EQ(Probe(copy, 0, 0), RGB(1, 1, 1));
}

TEST(Bitmap, AssignedBitmapKeepsItsPixelsWhenTheSourceIsDrawnOn) {
  TBitmap source;
  source.SetSize(2, 1);
  source.Canvas().SetPixel(1, 0, RGB(10, 20, 30));
  TBitmap copy;
  copy.Assign(source);
  source.Canvas().SetPixel(1, 0, RGB(7, 7, 7));
  source.Canvas().FillRect(source.Canvas().ClipRect());
  EXPECT_EQ(Probe(copy, 1, 0), RGB(10, 20, 30));
  EXPECT_EQ(Probe(source, 1, 0), clWhite);
  // Resizing the source replaces its pixels and leaves the copy as it was.
  source.SetSize(5, 5);
  EXPECT_EQ(copy.Width(), 2);
}

// Filling the whole of a shared picture takes new pixels instead of a copy; either side
// may be filled, at a small size and at one large enough for huge pages, and a partial
// fill still keeps the pixels around it.
class BitmapSharedFill : public testing::TestWithParam<int32_t> {};

TEST_P(BitmapSharedFill, FillingEveryPixelLeavesTheOtherSideAsItWas) {
  const int32_t side = GetParam();
  TBitmap source;
  source.SetSize(side, side);
  PixelBuffer& pixels = source.MutablePixels();
  for (std::size_t i = 0; i < pixels.ByteCount(); ++i) pixels.data[i] = static_cast<uint8_t>(i * 13 + 5);
  const std::vector<uint8_t> before(pixels.data.get(), pixels.data.get() + pixels.ByteCount());
  const auto same_as_before = [&before](const TBitmap& b) {
    const auto image = b.Image();
    return std::equal(before.begin(), before.end(), image->data.get());
  };
  const auto all_of = [](const TBitmap& b, TColor color) {
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x)
        if (b.Canvas().Pixel(x, y) != color) return false;
    return true;
  };

  TBitmap copy;
  copy.Assign(source);
  copy.Canvas().Brush.Color = RGB(1, 2, 3);
  copy.Canvas().FillRect(copy.Canvas().ClipRect());
  EXPECT_NE(copy.Image(), source.Image());
  EXPECT_TRUE(all_of(copy, RGB(1, 2, 3)));
  EXPECT_TRUE(same_as_before(source));

  TBitmap second;
  second.Assign(source);
  source.Canvas().FillRect(source.Canvas().ClipRect());
  EXPECT_TRUE(all_of(source, clWhite));
  EXPECT_TRUE(same_as_before(second));

  TBitmap third;
  third.Assign(second);
  third.Canvas().FillRect({0, 0, side - 1, side});  // all but the last column
  EXPECT_EQ(Probe(third, side - 1, side - 1), Probe(second, side - 1, side - 1));
  EXPECT_EQ(Probe(third, 0, side - 1), clWhite);
  EXPECT_TRUE(same_as_before(second));
}

INSTANTIATE_TEST_SUITE_P(Sides, BitmapSharedFill, testing::Values(2, 1000));

// The cutting's pattern with a reserve: the buffer is filled, drawn on with a colour of
// its own and handed to the next picture, `reserved` times from the reserve and twice
// more beyond it. Every picture keeps its own colour after the buffer is gone, the
// reserved ones lie one after the other in one block, and a new size drops the rest.
class BitmapReserve : public testing::TestWithParam<int32_t> {};

TEST_P(BitmapReserve, HandsOutOneBlockOfPicturesThatKeepTheirPixels) {
  const int32_t reserved = GetParam();
  const int32_t width = 7;
  const int32_t height = 5;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
  std::vector<TBitmap> pictures(static_cast<std::size_t>(reserved) + 3);
  std::vector<const uint8_t*> starts;
  {
    TBitmap buffer;
    buffer.SetSize(width, height);
    buffer.ReserveOverwrites(reserved);
    for (std::size_t k = 0; k < pictures.size(); ++k) {
      buffer.Canvas().FillRect(buffer.Canvas().ClipRect());
      buffer.Canvas().Brush.Color = RGB(static_cast<uint8_t>(k * 40), 7, static_cast<uint8_t>(200 - k));
      buffer.Canvas().FillRect({1, 1, width - 1, height - 1});
      buffer.Canvas().Brush.Color = clWhite;
      pictures[k].Assign(buffer);
      starts.push_back(pictures[k].Image()->data.get());
    }
    // A new size: the fill then takes pixels of the new size, not a reserved slice.
    buffer.SetSize(width + 1, height);
    const std::shared_ptr<const PixelBuffer> resized = buffer.Image();
    TBitmap holder;
    holder.Assign(buffer);
    buffer.Canvas().FillRect(buffer.Canvas().ClipRect());
    EXPECT_EQ(buffer.Width(), width + 1);
    EXPECT_NE(buffer.Image(), resized);
  }
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    SCOPED_TRACE("picture " + std::to_string(k));
    EXPECT_EQ(Probe(pictures[k], 0, 0), clWhite);
    EXPECT_EQ(Probe(pictures[k], width - 1, height - 1), clWhite);
    EXPECT_EQ(Probe(pictures[k], 3, 2), RGB(static_cast<uint8_t>(k * 40), 7, static_cast<uint8_t>(200 - k)));
  }
  // Picture 0 has the buffer's first pixels; pictures 1 to `reserved` the slices.
  for (int32_t k = 2; k <= reserved; ++k) {
    EXPECT_EQ(starts[static_cast<std::size_t>(k)], starts[static_cast<std::size_t>(k - 1)] + bytes) << k;
  }
  for (std::size_t k = static_cast<std::size_t>(reserved) + 1; k < pictures.size(); ++k) {
    EXPECT_TRUE(starts[k] < starts[1] || starts[k] >= starts[1] + bytes * reserved) << k << " is not reserved";
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, BitmapReserve, testing::Values(1, 4, 600));

// Pixel writes leave transparency alone, so a shared picture that has it is copied.
TEST(Bitmap, PixelsToOverwriteKeepsTheTransparencyOfASharedPicture) {
  TBitmap source;
  source.SetSize(2, 1);
  source.MutablePixels().alpha = {10, 200};
  TBitmap copy;
  copy.Assign(source);
  EXPECT_EQ(copy.PixelsToOverwrite().alpha, std::vector<uint8_t>({10, 200}));
  EXPECT_NE(copy.Image(), source.Image());
}

TEST(Bitmap, AssignTakesThePixelFormatOfTheSource) {
  TBitmap source;
  source.SetPixelFormat(TPixelFormat::pf24bit);
  TBitmap copy;
  copy.Assign(source);
  EXPECT_EQ(copy.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(Bitmap, AssignedJpegImageSharesItsDecodedPixels) {
  auto decoded = PixelBuffer::Allocate(3, 1);
  decoded->Row(0)[3] = 0x40;  // pixel 1: blue 0x40
  const TJPEGImage jpeg(decoded);
  TBitmap bitmap;
  bitmap.Assign(jpeg);
  EXPECT_EQ(bitmap.Image(), jpeg.Image());
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Probe(bitmap, 1, 0), RGB(0, 0, 0x40));
  bitmap.Canvas().SetPixel(1, 0, clWhite);
  EXPECT_EQ(decoded->Row(0)[3], 0x40);  // the JPEG image keeps its picture
  EXPECT_EQ(Probe(bitmap, 1, 0), clWhite);
}

TEST(Bitmap, NonRasterKindsRaiseAConversionErrorAndLeaveTheBitmap) {
  const std::pair<const char*, const char*> kinds[] = {{"icon", "Cannot assign an icon to a bitmap"},
                                                       {"metafile", "Cannot assign a metafile to a bitmap"}};
  for (const auto& [kind, message] : kinds) {
    TBitmap bitmap;
    bitmap.SetSize(1, 1);
    const auto before = bitmap.Image();
    try {
      bitmap.Assign(NonRaster(kind));
      ADD_FAILURE() << kind << " accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_EQ(bitmap.Image(), before);
  }
}

TEST(Bitmap, SaveToFileWritesThe24BitEncoding) {
  TempFolder folder;
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  bitmap.Canvas().SetPixel(2, 1, RGB(200, 100, 50));
  const std::string path = folder.Path() + "/tile.bmp";
  bitmap.SaveToFile(path);
  EXPECT_EQ(ReadWholeFile(path), EncodeBmp24(*bitmap.Image()));
}

// The file is streamed from the pixels in chunks of at most 1 MiB; whatever the size,
// it must hold exactly the bytes of the encoding in memory. Widths cover every row
// padding; the larger pictures span several chunks and live in huge pages.
class BitmapSaveSizes : public testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(BitmapSaveSizes, SaveToFileStreamsExactlyTheEncoding) {
  const auto [width, height] = GetParam();
  TempFolder folder;
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  PixelBuffer& pixels = bitmap.MutablePixels();
  for (std::size_t i = 0; i < pixels.ByteCount(); ++i) pixels.data[i] = static_cast<uint8_t>(i * 31 + i / 977);
  const std::string path = folder.Path() + "/picture.bmp";
  bitmap.SaveToFile(path);
  const std::vector<uint8_t> expected = EncodeBmp24(*bitmap.Image());
  EXPECT_EQ(expected.size(), Bmp24FileSize(PixelView::Of(*bitmap.Image())));
  EXPECT_TRUE(ReadWholeFile(path) == expected);  // not printed: megabytes
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"picture.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, BitmapSaveSizes,
                         testing::Values(std::pair{0, 0}, std::pair{0, 3}, std::pair{1, 1}, std::pair{2, 5},
                                         std::pair{3, 2}, std::pair{4, 4}, std::pair{201, 3}, std::pair{700, 600},
                                         std::pair{1001, 1003}));

TEST(Bitmap, SaveToFileInAMissingFolderRaisesAFileCreationError) {
  TempFolder folder;
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  EXPECT_THROW(bitmap.SaveToFile(folder.Path() + "/missing/tile.bmp"), EFCreateError);
  EXPECT_TRUE(folder.Entries().empty());
}

}  // namespace
