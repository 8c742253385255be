/*
 * Writes 8-bit pictures as WebP files and has the external tools dwebp and webpmux read them back,
 * so the project's own reader plays no part in the verdict. Pixels makes the input for a layout,
 * and Rgba turns that same input into the four-channel values a decoder must return; the two have
 * to agree on sample order. The remaining tests cover the colour profile and the pictures that
 * must be refused without leaving a file.
 */
#include "platform/formats/webp/webp_writer.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "support/external_tools.h"
#include "support/pam_samples.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

// dwebp's RGBA decode of the file.
SamplePicture DwebpOf(const std::string& path) {
  const std::string pam = path + ".pam";
  EXPECT_TRUE(RunTool({"dwebp", "-quiet", "-pam", path, "-o", pam}));
  return ReadPam(pam);
}

// A picture of `layout` whose samples vary with noise; every seventh pixel of one with
// alpha is fully transparent but keeps a colour of its own.
std::vector<uint8_t> Pixels(const PixelLayout& layout, int32_t width, int32_t height) {
  std::vector<uint8_t> bytes;
  const int samples = layout.SampleCount();
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
      for (int c = 0; c < samples; ++c) {
        // The sum is cut to 8 bits, so values wrap past 255; the term in c sets the channels of a
        // pixel apart, which exposes swapped channels.
        uint8_t v = static_cast<uint8_t>(x * 9 + y * 5 + c * 71 + hash % 13);
        // The remainder keeps every index inside the palette, 0 to 19 for SomePalette.
        if (layout.channels == PixelChannels::kPalette) v = static_cast<uint8_t>(v % layout.palette->size());
        const bool alpha = (layout.channels == PixelChannels::kRgba && c == 3) ||
                           (layout.channels == PixelChannels::kGreyAlpha && c == 1);
        // Clears alpha alone, along diagonals such as x = 10, y = 4. The colour samples stay, so a
        // writer that dropped the colour of invisible pixels would fail the comparison.
        if (alpha && (x + y) % 7 == 0) v = 0;
        bytes.push_back(v);
      }
    }
  }
  return bytes;
}

// The RGBA values a decoder must give for those pixels.
std::vector<uint16_t> Rgba(const PixelLayout& layout, const std::vector<uint8_t>& pixels) {
  std::vector<uint16_t> rgba;
  const std::size_t samples = static_cast<std::size_t>(layout.SampleCount());
  // Steps one pixel at a time, which holds for 8-bit layouts only, where samples and bytes are the
  // same count.
  for (std::size_t i = 0; i < pixels.size(); i += samples) {
    const uint8_t* p = pixels.data() + i;
    switch (layout.channels) {
      case PixelChannels::kBgr: rgba.insert(rgba.end(), {p[2], p[1], p[0], 255}); break;
      case PixelChannels::kRgb: rgba.insert(rgba.end(), {p[0], p[1], p[2], 255}); break;
      case PixelChannels::kRgba: rgba.insert(rgba.end(), {p[0], p[1], p[2], p[3]}); break;
      case PixelChannels::kGrey: rgba.insert(rgba.end(), {p[0], p[0], p[0], 255}); break;
      case PixelChannels::kGreyAlpha: rgba.insert(rgba.end(), {p[0], p[0], p[0], p[1]}); break;
      case PixelChannels::kPalette: {
        // Alpha comes from the entry too: index 5 of SomePalette gives 60, 185, 25, 128.
        const PaletteEntry& e = (*layout.palette)[p[0]];
        rgba.insert(rgba.end(), {e.red, e.green, e.blue, e.alpha});
      }
    }
  }
  return rgba;
}

std::shared_ptr<const Palette> SomePalette() {
  auto palette = std::make_shared<Palette>();
  for (int i = 0; i < 20; ++i) {
    // Entry 4 is fully transparent and entry 5 half so; the others are opaque. Blue is i * i cut
    // to 8 bits, so entry 19 has 361 - 256 = 105.
    palette->push_back({static_cast<uint8_t>(i * 12), static_cast<uint8_t>(200 - i * 3), static_cast<uint8_t>(i * i),
                        static_cast<uint8_t>(i == 4 ? 0 : (i == 5 ? 128 : 255))});
  }
  return palette;
}

struct LayoutCase {
  const char* name;
  PixelLayout layout;
};

// PrintToStringParamName builds the test names from this output.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class WebpFragments : public testing::TestWithParam<LayoutCase> {};

// A tile inside a wider picture, in each layout the writer holds, decodes to its every
// value, the colour of transparent pixels too.
TEST_P(WebpFragments, DwebpGivesEveryValueBack) {
  const PixelLayout& layout = GetParam().layout;
  ASSERT_TRUE(WebpHolds(layout));
  const int32_t width = 45, height = 23;
  const std::vector<uint8_t> picture = Pixels(layout, width, height);
  const PixelView whole{picture.data(), width * layout.BytesPerPixel(), width, height, &layout};
  // Columns 10 to 39 and rows 3 to 19 of a 45 by 23 picture: there are other pixels on all four
  // sides, so a wrong start or stride shows up in the decoded values.
  const PixelView tile = whole.Part(10, 3, 30, 17);
  std::vector<uint8_t> tile_pixels;
  // Gathers the tile's rows without the neighbouring pixels, giving Rgba the packed input it walks
  // through.
  for (int32_t y = 0; y < tile.height; ++y) tile_pixels.insert(tile_pixels.end(), tile.Row(y), tile.Row(y) + tile.RowBytes());
  TempFolder folder;
  const std::string path = folder.Path() + "/1.webp";
  WriteWebpFile(tile, path);
  // The exact listing also proves that no temporary file remains beside the result.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"1.webp"});
  const SamplePicture decoded = DwebpOf(path);
  EXPECT_EQ(decoded.width, 30);
  EXPECT_EQ(decoded.height, 17);
  EXPECT_EQ(decoded.samples, Rgba(layout, tile_pixels));
}

INSTANTIATE_TEST_SUITE_P(Layouts, WebpFragments,
                         testing::Values(LayoutCase{"Rgb", {PixelChannels::kRgb, 8, {}}},
                                         LayoutCase{"Rgba", {PixelChannels::kRgba, 8, {}}},
                                         LayoutCase{"Bgr", kBgr8},
                                         LayoutCase{"Grey", {PixelChannels::kGrey, 8, {}}},
                                         LayoutCase{"GreyAlpha", {PixelChannels::kGreyAlpha, 8, {}}},
                                         LayoutCase{"Palette", {PixelChannels::kPalette, 8, SomePalette()}}),
                         testing::PrintToStringParamName());

// The picture's ICC profile is the file's ICCP chunk, as webpmux extracts it.
TEST(WebpWriter, CarriesTheColourProfile) {
  const PixelLayout layout{PixelChannels::kRgb, 8, {}};
  const std::vector<uint8_t> pixels = Pixels(layout, 8, 8);
  std::vector<uint8_t> icc(300);
  // A byte pattern and not a real profile, for instance 9 * 31 = 279 stored as 23, so the bytes
  // must pass through unexamined and unchanged.
  for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<uint8_t>(i * 31);
  PixelView view{pixels.data(), 24, 8, 8, &layout, &icc};
  TempFolder folder;
  const std::string path = folder.Path() + "/profiled.webp", extracted = folder.Path() + "/icc";
  WriteWebpFile(view, path);
  ASSERT_TRUE(RunTool({"webpmux", "-get", "icc", path, "-o", extracted}));
  EXPECT_EQ(FileBytes(extracted), std::vector<unsigned char>(icc.begin(), icc.end()));
  // Adding the profile must not disturb the pixels.
  EXPECT_EQ(DwebpOf(path).samples, Rgba(layout, pixels));
}

// 16-bit samples and sides WebP cannot hold are refused; nothing is left behind.
TEST(WebpWriter, RefusesWhatWebpCannotHold) {
  const PixelLayout deep{PixelChannels::kRgb, 16, {}};
  // Four rows of four pixels at 6 bytes each, all zero; the contents do not matter because the
  // depth alone is refused.
  const std::vector<uint8_t> pixels(6 * 4 * 4);
  TempFolder folder;
  EXPECT_FALSE(WebpHolds(deep));
  EXPECT_THROW(WriteWebpFile(PixelView{pixels.data(), 24, 4, 4, &deep}, folder.Path() + "/deep.webp"), EFCreateError);
  // WebP sides end at 16383 pixels, so this row is one pixel too wide.
  const std::vector<uint8_t> row(3 * 16384);
  EXPECT_THROW(WriteWebpFile(PixelView{row.data(), row.size(), 16384, 1}, folder.Path() + "/wide.webp"), EFCreateError);
  // Checked after both refusals, so neither may leave a partial file.
  EXPECT_TRUE(folder.Entries().empty());
}

}  // namespace
