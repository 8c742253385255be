/*
 * Checks a JPEG decoder from two sides: valid files must match djpeg's output byte for byte, and
 * broken ones must be refused with an expected message. Valid input starts as a Sample, which
 * EncodeSample turns into a recipe for libjpeg's compressor; the same bytes then go to DecodeJpeg
 * and to djpeg, and ExpectSamePicture compares the results. Refused input mostly starts from
 * Baseline() or Progressive444(), whose bytes are cut, patched or extended at offsets found by
 * marker. A last test overwrites pseudo-random bytes and accepts either outcome, as long as a
 * refusal is an EInvalidGraphic. The djpeg tool must be installed for the comparisons.
 */
#include "platform/formats/jpeg/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "support/external_tools.h"
#include "support/jpeg_writer.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

// Each value selects the recipe settings that EncodeSample changes. Color420 changes none, so it
// stands for the compressor's own defaults.
enum class Kind {
  Color420, Color422, Color444, Gray, Progressive, Progressive444, Cmyk, Ycck, Restarts,
  StoredRgb,   // red, green and blue kept as they are (Adobe transform 0)
  Arithmetic,  // arithmetic instead of Huffman coding
};

// The last two fields have defaults, so most table rows give just name, kind, width and height.
struct Sample {
  std::string name;
  Kind kind;
  int width;
  int height;
  int total_scans = 0;  // progressive with a scan script of this many scans; 0: none
  uint8_t (*pixel)(int x, int y, int channel) = nullptr;  // nullptr: SamplePixel
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.name; }

// The pixels the sample JPEGs are made from: smooth gradients with sharp edges and a
// little hash noise, so every channel, every block and the chroma differ.
uint8_t SamplePixel(int x, int y, int channel) {
  // The products are unsigned, so they wrap for large coordinates instead of overflowing a signed
  // int.
  const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
                        (static_cast<uint32_t>(channel) * 83492791u);
  // The slopes differ by channel: x grows by 2, 3, 4 or 5 and y by 3, 2, 1 or 0 for channels 0 to
  // 3. At x = 10, y = 7, channel 1 this is 60 + 30 + 14 = 104 plus noise of 0 to 22.
  int value = channel * 60 + x * (channel + 2) + y * (3 - channel) + static_cast<int>(hash % 23);
  // Tiles of 5 by 7 pixels do not line up with JPEG's 8 by 8 blocks, so edges fall inside blocks.
  // At x = 10, y = 7 the sum is 2 + 1 = 3, so 90 is added.
  if ((x / 5 + y / 7) % 3 == 0) value += 90;
  // Values above 255 wrap around, which adds further sharp edges where a gradient passes 256.
  return static_cast<uint8_t>(value & 0xFF);
}

// The sample as a recipe for libjpeg's own compressor.
Bytes EncodeSample(const Sample& sample) {
  JpegRecipe recipe;
  recipe.width = sample.width;
  recipe.height = sample.height;
  recipe.pixel = sample.pixel != nullptr ? sample.pixel : SamplePixel;
  recipe.luma_h = recipe.luma_v = 0;  // libjpeg's own sampling unless the kind says otherwise
  switch (sample.kind) {
    case Kind::Gray: recipe.components = 1; break;
    case Kind::Cmyk: recipe.components = 4; break;
    case Kind::Ycck: recipe.components = 4; recipe.storage = JpegStorage::Ycck; break;
    case Kind::StoredRgb: recipe.storage = JpegStorage::StoredRgb; break;
    case Kind::Arithmetic: recipe.arithmetic = true; break;
    case Kind::Color422: recipe.luma_h = 2; recipe.luma_v = 1; break;
    case Kind::Color444: recipe.luma_h = recipe.luma_v = 1; break;
    case Kind::Progressive: recipe.progressive = true; break;
    case Kind::Progressive444: recipe.progressive = true; recipe.luma_h = recipe.luma_v = 1; break;
    case Kind::Restarts: recipe.restart_rows = 1; break;
    case Kind::Color420: break;
  }
  // This comes after the switch because a scan count overrides the kind's sampling: such a sample
  // has 1 by 1 luma factors whatever its kind says.
  if (sample.total_scans > 0) {
    recipe.scans = sample.total_scans;
    recipe.luma_h = recipe.luma_v = 1;
  }
  return EncodeJpeg(recipe);
}

// libjpeg-turbo's djpeg's decoding of the file, as blue-green-red rows; fails the test
// when djpeg fails.
PnmPicture DecodeWithDjpeg(const Bytes& jpeg) {
  TempFolder folder;
  const std::string input = folder.Path() + "/in.jpg";
  const std::string output = folder.Path() + "/out.pnm";
  // The string is built from a range, so zero bytes inside the JPEG are kept and do not end it
  // early.
  WriteTextFile(input, std::string(jpeg.begin(), jpeg.end()));
  if (!RunTool({"djpeg", "-pnm", "-outfile", output, input})) {
    // ADD_FAILURE records the failure without leaving the function, which a fatal assertion could
    // not do here because the function returns a value. The caller goes on with an empty picture.
    ADD_FAILURE() << "djpeg (package libjpeg-turbo-progs) failed";
    return {};
  }
  const PnmPicture picture = ReadPnm(output);
  if (picture.bgr.empty()) ADD_FAILURE() << "unexpected djpeg output";
  return picture;
}

// The fatal checks leave just this function, not the calling test. They stand before the loop
// because it indexes the decoded bytes by the reference's size.
void ExpectSamePicture(const PixelBuffer& decoded, const PnmPicture& reference) {
  ASSERT_EQ(decoded.width, reference.width);
  ASSERT_EQ(decoded.height, reference.height);
  ASSERT_EQ(decoded.ByteCount(), reference.bgr.size());
  std::size_t differing = 0;
  // Each comparison adds 0 or 1, so a wrong picture gives one message with a count instead of
  // thousands of single failures.
  for (std::size_t i = 0; i < reference.bgr.size(); ++i) differing += decoded.data[i] != reference.bgr[i];
  EXPECT_EQ(differing, 0u) << "bytes that differ from djpeg's decoding";
  EXPECT_TRUE(decoded.alpha.empty());
}

class DecodeJpegSample : public ::testing::TestWithParam<Sample> {};

// Both decoders get the same encoded bytes, so the loss from compression cancels out and exact
// equality can be demanded.
TEST_P(DecodeJpegSample, MatchesDjpegExactly) {
  const Bytes jpeg = EncodeSample(GetParam());
  const std::shared_ptr<PixelBuffer> decoded = DecodeJpeg(jpeg);
  ASSERT_NE(decoded, nullptr);
  ExpectSamePicture(*decoded, DecodeWithDjpeg(jpeg));
}

// Sizes such as 37 by 23 leave partly filled blocks at the right and bottom: with 4:2:0 sampling a
// coding unit covers 16 by 16 pixels, so 3 by 2 units cover 48 by 32. The 500-scan sample sits
// exactly on the limit that the 501-scan refusal below passes. The names become part of the test
// names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DecodeJpegSample,
    ::testing::Values(
        Sample{"Baseline420", Kind::Color420, 64, 48}, Sample{"OddSize420", Kind::Color420, 37, 23},
        Sample{"Baseline422", Kind::Color422, 41, 30}, Sample{"Baseline444", Kind::Color444, 33, 17},
        Sample{"Grayscale", Kind::Gray, 29, 31}, Sample{"Progressive", Kind::Progressive, 45, 39},
        Sample{"Progressive444", Kind::Progressive444, 50, 22},
        Sample{"AdobeCmyk", Kind::Cmyk, 35, 26}, Sample{"AdobeYcck", Kind::Ycck, 26, 35},
        Sample{"RestartMarkers", Kind::Restarts, 40, 40}, Sample{"StoredRgb", Kind::StoredRgb, 27, 19},
        Sample{"Arithmetic", Kind::Arithmetic, 44, 28}, Sample{"OnePixel", Kind::Color420, 1, 1},
        Sample{"OneRow", Kind::Color420, 300, 1},
        // Many scans, up to the limit.
        Sample{"ManyScans", Kind::Color444, 24, 24, 190}, Sample{"FiveHundredScans", Kind::Color444, 16, 16, 500}),
    [](const ::testing::TestParamInfo<Sample>& info) { return info.param.name; });

TEST(DecodeJpeg, CmykIsInvertedInkTimesBlack) {
  // Inverted CMYK: 255 is no ink. A flat area of C=255, M=0, Y=102, K=200 is
  // R = 255*200/255 = 200, G = 0, B = round(102*200/255) = 80, up to the JPEG rounding.
  const Sample flat{"flat", Kind::Cmyk, 16, 16, 0, [](int, int, int channel) -> uint8_t {
                      // The lambda captures nothing, so it converts to the plain function pointer
                      // that Sample holds; the table therefore lives inside it. Four entries match
                      // the four components of the Cmyk kind.
                      constexpr uint8_t kInk[4] = {255, 0, 102, 200};
                      return kInk[channel];
                    }};
  const Bytes jpeg = EncodeSample(flat);
  const std::shared_ptr<PixelBuffer> decoded = DecodeJpeg(jpeg);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Three bytes per pixel, blue first, so the expected 80, 0, 200 are blue, green and red.
      const uint8_t* bgr = decoded->Row(y) + x * 3;
      EXPECT_NEAR(bgr[0], 80, 2);
      EXPECT_NEAR(bgr[1], 0, 2);
      EXPECT_NEAR(bgr[2], 200, 2);
    }
  }
  // The loop above fixes the colours from the formula within 2; this adds the exact match with
  // djpeg.
  ExpectSamePicture(*decoded, DecodeWithDjpeg(jpeg));
}

TEST(DecodeJpeg, AllowsJunkAfterTheEndMarker) {
  const Bytes jpeg = EncodeSample(Sample{"junk", Kind::Color420, 30, 20});
  Bytes with_junk = jpeg;
  // As 37 is odd, the first 256 bytes take every value once, 0xFF included, so the junk also holds
  // a byte that could begin a marker.
  for (int i = 0; i < 300; ++i) with_junk.push_back(static_cast<uint8_t>(i * 37));
  const std::shared_ptr<PixelBuffer> decoded = DecodeJpeg(with_junk);
  // The reference is decoded from the file without junk, so the added bytes must not change a
  // single pixel.
  ExpectSamePicture(*decoded, DecodeWithDjpeg(jpeg));
}

// Offset of the first byte after the marker segment `marker` (0xFFxx) with its length.
std::size_t SegmentStart(const Bytes& jpeg, uint8_t marker) {
  // A plain byte search from offset 2, past the start marker, where the first matching pair wins.
  // The result points at the two length bytes that follow the marker; subtract 2 to get the marker
  // itself.
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i + 2;
  }
  ADD_FAILURE() << "no marker 0xFF" << std::hex << int{marker};
  return 0;
}

// Writes a size into the frame header (SOF0 or SOF2): length, precision, height, width.
Bytes WithFrameSize(Bytes jpeg, uint8_t sof, int width, int height) {
  // The 3 skips two length bytes and one precision byte. Both numbers are stored high byte first:
  // a height of 30000 becomes 0x75 0x30. The pixel data still belongs to the original size.
  const std::size_t at = SegmentStart(jpeg, sof) + 3;
  jpeg[at] = static_cast<uint8_t>(height >> 8);
  jpeg[at + 1] = static_cast<uint8_t>(height);
  jpeg[at + 2] = static_cast<uint8_t>(width >> 8);
  jpeg[at + 3] = static_cast<uint8_t>(width);
  return jpeg;
}

Bytes Baseline() { return EncodeSample(Sample{"base", Kind::Color420, 64, 64}); }

Bytes Progressive444() { return EncodeSample(Sample{"prog", Kind::Progressive444, 64, 64}); }

// The file is made by a function, so it is built while its own test runs and a failure inside a
// helper is reported there.
struct Damage {
  std::string name;
  std::function<Bytes()> make;
  std::string message;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DecodeJpegRefuses : public ::testing::TestWithParam<Damage> {};

// The message has to be compared, so the exception is caught here. A different exception type is
// not caught and makes GoogleTest fail the test.
TEST_P(DecodeJpegRefuses, WithLibjpegsMessage) {
  const Bytes file = GetParam().make();
  try {
    DecodeJpeg(file);
    ADD_FAILURE() << "decoded";
  } catch (const EInvalidGraphic& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// The size rows step through separate limits: 65535 exceeds the side limit of 65500, while 65500
// by 65500 passes it and is stopped by memory instead. 40000 by 30000 pixels at three bytes each
// would take 3.6 billion bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeJpegRefuses,
    ::testing::Values(
        Damage{"Empty", [] { return Bytes{}; }, "Cannot decode JPEG: Empty input file"},
        Damage{"Text",
               [] {
                 const std::string text = "hello, this is no picture\n";
                 return Bytes(text.begin(), text.end());
               },
               "Cannot decode JPEG: Not a JPEG file: starts with 0x68 0x65"},
        Damage{"OnlyStartMarker", [] { return Bytes{0xFF, 0xD8}; }, "Cannot decode JPEG: Premature end of JPEG file"},
        Damage{"NoImage", [] { return Bytes{0xFF, 0xD8, 0xFF, 0xD9}; },
               "Cannot decode JPEG: JPEG datastream contains no image"},
        Damage{"CutInTheHeader",
               [] {
                 Bytes jpeg = Baseline();
                 // Keeps the length, the precision and the first height byte, so the file ends in
                 // the middle of the frame size.
                 jpeg.resize(SegmentStart(jpeg, 0xC0) + 4);
                 return jpeg;
               },
               "Cannot decode JPEG: Premature end of JPEG file"},
        Damage{"CutInThePixels",
               [] {
                 Bytes jpeg = Baseline();
                 // Halfway between the scan header and the end of the file, so the headers are
                 // whole and the cut falls in the coded pixels.
                 jpeg.resize(jpeg.size() / 2 + SegmentStart(jpeg, 0xDA) / 2);
                 return jpeg;
               },
               "Cannot decode JPEG: Premature end of JPEG file"},
        Damage{"CutProgressive",
               [] {
                 Bytes jpeg = Progressive444();
                 jpeg.resize(jpeg.size() * 3 / 4);
                 return jpeg;
               },
               "Cannot decode JPEG: Premature end of JPEG file"},
        Damage{"MissingEndMarker",
               [] {
                 Bytes jpeg = Baseline();
                 // The last two bytes are the end marker; the coded pixels are all there and the
                 // file is refused nonetheless.
                 jpeg.resize(jpeg.size() - 2);
                 return jpeg;
               },
               "Cannot decode JPEG: Premature end of JPEG file"},
        Damage{"MarkerInsideThePixels",
               [] {
                 Bytes jpeg = Baseline();
                 const std::size_t middle = (SegmentStart(jpeg, 0xDA) + jpeg.size()) / 2;
                 // An end marker replaces two bytes of coded data and the file stops right behind
                 // it. The decoder meets a marker while it still expects pixels, hence a different
                 // message from a plain cut.
                 jpeg[middle] = 0xFF;
                 jpeg[middle + 1] = 0xD9;
                 jpeg.resize(middle + 2);
                 return jpeg;
               },
               "Cannot decode JPEG: Corrupt JPEG data: premature end of data segment"},
        Damage{"BytesBetweenSegments",
               [] {
                 Bytes jpeg = Baseline();
                 // Steps back from the length to the marker's 0xFF, so the inserted zero lands
                 // between two segments.
                 const std::size_t tables = SegmentStart(jpeg, 0xDB) - 2;
                 jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(tables), 0x00);
                 return jpeg;
               },
               "Cannot decode JPEG: Corrupt JPEG data: 1 extraneous bytes before marker 0xdb"},
        Damage{"ZeroWidth", [] { return WithFrameSize(Baseline(), 0xC0, 0, 64); },
               "Cannot decode JPEG: Empty JPEG image (DNL not supported)"},
        Damage{"SideOverLibjpegsLimit", [] { return WithFrameSize(Baseline(), 0xC0, 65535, 64); },
               "Cannot decode JPEG: Maximum supported image dimension is 65500 pixels"},
        Damage{"HugeHeader", [] { return WithFrameSize(Baseline(), 0xC0, 65500, 65500); },
               "Cannot decode JPEG: Picture of 65500 × 65500 pixels is too large to hold in memory"},
        Damage{"OverThePictureBytes", [] { return WithFrameSize(Baseline(), 0xC0, 40000, 30000); },
               "Cannot decode JPEG: Picture of 40000 × 30000 pixels is too large to hold in memory"},
        // The pixels would fit (1.9 GB), the decoder's coefficients of all scans (3.8 GB)
        // would not.
        Damage{"ProgressiveOverTheMemoryLimit", [] { return WithFrameSize(Progressive444(), 0xC2, 25000, 25000); },
               "Cannot decode JPEG: Picture of 25000 × 25000 pixels is too large to hold in memory"},
        Damage{"TooManyScans", [] { return EncodeSample(Sample{"scans", Kind::Color444, 16, 16, 501}); },
               "Cannot decode JPEG: Too many scans (more than 500)"},
        Damage{"ThousandScans", [] { return EncodeSample(Sample{"scans", Kind::Color444, 64, 64, 1000}); },
               "Cannot decode JPEG: Too many scans (more than 500)"}),
    [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

// Damaged copies of valid files: bytes overwritten at spread-out places, headers
// included. Each must decode to some picture or be refused with EInvalidGraphic, never
// crash or fail in another way (the sanitizer build checks the memory accesses).
TEST(DecodeJpeg, SurvivesOverwrittenBytes) {
  int refused = 0;
  int decoded = 0;
  // A fixed seed gives the same damage in each run, so a failure can be repeated.
  uint32_t random = 12345;
  const auto next = [&random] { return random = random * 1103515245u + 12345u; };
  for (const Bytes& original : {Baseline(), Progressive444()}) {
    for (int variant = 0; variant < 150; ++variant) {
      Bytes damaged = original;
      // One to four bytes are hit: variant 0 has one hit, variant 3 has four.
      for (int hit = 0; hit < 1 + variant % 4; ++hit) {
        // Offsets run from 2 to the last byte, so the start marker survives and the damage reaches
        // the later parsing. The shifts drop the low bits, which repeat quickly in this kind of
        // generator. The value is drawn before the offset, since an assignment evaluates its right
        // side first.
        damaged[2 + (next() >> 8) % (damaged.size() - 2)] = static_cast<uint8_t>(next() >> 24);
      }
      try {
        const std::shared_ptr<PixelBuffer> pixels = DecodeJpeg(damaged);
        ASSERT_NE(pixels, nullptr);
        // The damage may have changed the size in the header, so the buffer is checked against its
        // own width and height. The cast makes the product a size_t before it can overflow an int.
        EXPECT_EQ(pixels->ByteCount(), static_cast<std::size_t>(pixels->width) * pixels->height * 3);
        ++decoded;
      } catch (const EInvalidGraphic& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("Cannot decode JPEG: ")) << error.what();
        ++refused;
      }
    }
  }
  // Both outcomes must occur, or the test would have covered just one of the two paths.
  EXPECT_GT(refused, 0);
  EXPECT_GT(decoded, 0);
}

}  // namespace

