// The streamed cutting against the windows' export: for every kind of picture file that
// can be cut (BMP of 8, 24 and 32 bits, top-down and bottom-up, RLE8; JPEG in one scan,
// with restart markers at rows of MCUs and within them, grey, CMYK, progressive, with a
// header longer than the reader's first chunk), the files the streamed cutting writes
// are byte for byte those "Разделить" writes for the same picture and grid, on one
// thread and on several, whole rows of tiles at a time and, under a budget of a byte,
// in bands of one row. A damaged file raises the windows' decoder's message. The plan
// keeps to its budget, and a cut that does not fit the memory available is refused.
#include "core/streamed_cutting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/fragment_export.h"
#include "core/fragment_names.h"
#include "core/row_sources.h"
#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_writer.h"
#include "platform/formats/jpeg/jpeg_decoder.h"
#include "platform/formats/jpeg/jpeg_rows.h"
#include "platform/formats/png/png_writer.h"
#include "platform/system/usable_cores.h"
#include "support/byte_writer.h"
#include "support/jpeg_writer.h"
#include "support/mosaic_rig.h"
#include "support/memory_budget.h"
#include "support/refused_threads.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

// A BMP file of `bits` bits (8 with a palette, optionally RLE8; 24; 32), its rows
// stored bottom-up or top-down. The colours differ from pixel to pixel; the 8-bit
// indices come in runs, so that RLE8 has runs to code.
Bytes MakeBmp(int32_t width, int32_t height, int bits, bool top_down, bool rle8) {
  const auto index = [](int32_t x, int32_t y) { return static_cast<uint8_t>((x / 5 + 3 * y) % 256); };
  Bytes data;
  const std::size_t row_bytes = (static_cast<std::size_t>(width) * bits / 8 + 3) / 4 * 4;
  for (int32_t r = 0; r < height; ++r) {
    const int32_t y = top_down ? r : height - 1 - r;
    if (rle8) {
      for (int32_t x = 0; x < width;) {
        int32_t run = 1;
        while (x + run < width && run < 255 && index(x + run, y) == index(x, y)) ++run;
        data.push_back(static_cast<uint8_t>(run));
        data.push_back(index(x, y));
        x += run;
      }
      data.push_back(0);
      data.push_back(r + 1 == height ? 1 : 0);  // end of row, end of picture
      continue;
    }
    Bytes row(row_bytes, 0);
    for (int32_t x = 0; x < width; ++x) {
      if (bits == 8) {
        row[static_cast<std::size_t>(x)] = index(x, y);
        continue;
      }
      uint8_t* pixel = &row[static_cast<std::size_t>(x) * bits / 8];
      pixel[0] = static_cast<uint8_t>(x * 5 + y);
      pixel[1] = static_cast<uint8_t>(y * 3 + 7);
      pixel[2] = static_cast<uint8_t>(x ^ y);
    }
    data.insert(data.end(), row.begin(), row.end());
  }
  const uint32_t palette = bits == 8 ? 256 : 0;
  ByteWriter w;
  w.U8('B');
  w.U8('M');
  w.U32(static_cast<uint32_t>(54 + palette * 4 + data.size()));
  w.U32(0);
  w.U32(54 + palette * 4);
  w.U32(40);
  w.I32(width);
  w.I32(top_down ? -height : height);
  w.U16(1);
  w.U16(static_cast<uint16_t>(bits));
  w.U32(rle8 ? 1 : 0);
  w.U32(static_cast<uint32_t>(data.size()));
  w.U32(0);
  w.U32(0);
  w.U32(palette);
  w.U32(0);
  for (uint32_t i = 0; i < palette; ++i) {
    w.U8(static_cast<uint8_t>(i * 3));
    w.U8(static_cast<uint8_t>(255 - i));
    w.U8(static_cast<uint8_t>(i * 7 + 1));
    w.U8(0);
  }
  w.Bytes(data);
  return w.Take();
}

JpegRecipe Jpeg(int width, int height, int components, int luma_h, int luma_v, int restart_rows, int restart_mcus = 0,
                bool progressive = false) {
  JpegRecipe recipe = Recipe(width, height, components, luma_h, luma_v, restart_rows, restart_mcus);
  recipe.progressive = progressive;
  return recipe;
}

// `jpeg` with 240 KB of application markers after its start, a header longer than the
// first chunk the reader reads.
Bytes WithLongHeader(const Bytes& jpeg) {
  Bytes longer(jpeg.begin(), jpeg.begin() + 2);
  for (int marker = 0; marker < 4; ++marker) {
    constexpr std::size_t kLength = 60'000;
    longer.insert(longer.end(), {0xFF, 0xE9, static_cast<uint8_t>(kLength >> 8), static_cast<uint8_t>(kLength & 0xFF)});
    longer.resize(longer.size() + kLength - 2, static_cast<uint8_t>(marker));
  }
  longer.insert(longer.end(), jpeg.begin() + 2, jpeg.end());
  return longer;
}

struct CutCase {
  std::string name;
  std::string extension;
  std::function<Bytes()> file;
  int32_t columns;
  int32_t rows;
  bool any_order;  // the source reads bands of rows on their own (BMP, JPEG with markers)
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class StreamedCutting : public testing::TestWithParam<CutCase> {
 protected:
  std::string Write(const Bytes& bytes) const {
    const std::string path = root_.Path() + "/picture." + GetParam().extension;
    WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }

  // The files "Разделить" writes for the picture and grid, in bin/Moz/.
  std::string WindowsExport(const std::string& picture) {
    const std::string bin = root_.Path() + "/bin";
    std::filesystem::create_directory(bin);
    MosaicRig rig(bin + "/mosaic");
    rig.OpenFile(picture);
    rig.Accept(std::to_string(GetParam().columns), std::to_string(GetParam().rows));
    EXPECT_EQ(rig.result.ShowErrors(), std::vector<std::string>{});
    return SaveFragments(rig.state, rig.result.Fragments(), rig.result, rig.app);
  }

  std::string Streamed(const std::string& picture, int threads, const std::string& run = "",
                       int64_t budget = 0) const {
    const std::string folder = root_.Path() + "/streamed" + std::to_string(threads) + run + "/";
    std::filesystem::create_directory(folder);
    const std::unique_ptr<RowSource> source = OpenRowSource(picture);
    // A JPEG file without markers is read in bands on three cores or more.
    const bool without_markers = GetParam().name.rfind("JpegOneScan", 0) == 0;
    EXPECT_EQ(source->AnyOrder(), GetParam().any_order && (!without_markers || UsableCores() >= kMinCoresForPreScan));
    StreamedCut cut;
    cut.columns = GetParam().columns;
    cut.rows = GetParam().rows;
    cut.threads = threads;
    cut.path_of = [&](int32_t k) {
      return folder + FragmentNamePattern().NameOf(PlaceOf(k, cut.columns), kBmpExtension);
    };
    cut.write = WriteBmp24File;
    cut.in_bands = &kBmp24InBands;
    cut.budget = budget;
    if (budget > 0) {
      // A budget below one row of tiles: every tile is written in bands.
      EXPECT_GT(PlanStreamedCut(*source, cut).bands_per_row, 1);
    }
    CutStreamed(*source, cut);
    return folder;
  }

  ScopedTmpDir tmp_;
  TempFolder root_;
};

TEST_P(StreamedCutting, WritesTheWindowsFilesByteForByte) {
  const std::string picture = Write(GetParam().file());
  const std::string expected = WindowsExport(picture);
  const int32_t count = GetParam().columns * GetParam().rows;
  for (const int threads : {1, 3, 8}) {
    const std::string folder = Streamed(picture, threads);
    ASSERT_EQ(FolderEntries(folder).size(), static_cast<std::size_t>(count)) << threads << " threads";
    for (int32_t n = 1; n <= count; ++n) {
      const std::string name = std::to_string(n) + ".bmp";
      ASSERT_EQ(FileBytes(folder + name), FileBytes(expected + name)) << name << ", " << threads << " threads";
    }
  }
}

// A budget of one byte: bands of one row, each tile's file written a row at a time
// from bands read on several threads, byte for byte the files of the whole rows.
TEST_P(StreamedCutting, WritesTheSameFilesInBandsOfOneRow) {
  const std::string picture = Write(GetParam().file());
  const std::string expected = WindowsExport(picture);
  const int32_t count = GetParam().columns * GetParam().rows;
  for (const int threads : {1, 3, 8}) {
    const std::string folder = Streamed(picture, threads, "-bands", 1);
    ASSERT_EQ(FolderEntries(folder).size(), static_cast<std::size_t>(count)) << threads << " threads";
    for (int32_t n = 1; n <= count; ++n) {
      const std::string name = std::to_string(n) + ".bmp";
      ASSERT_EQ(FileBytes(folder + name), FileBytes(expected + name)) << name << ", " << threads << " threads";
    }
  }
}

// Eight threads asked for and none can start: the calling thread does all the work,
// whole rows of tiles or bands of one row.
TEST_P(StreamedCutting, WritesTheSameFilesWhenNoThreadStarts) {
  const std::string picture = Write(GetParam().file());
  const std::string expected = WindowsExport(picture);
  for (const int64_t budget : {int64_t{0}, int64_t{1}}) {
    std::string folder;
    {
      const RefusedThreads refused;
      folder = Streamed(picture, 8, "-refused" + std::to_string(budget), budget);
    }
    const int32_t count = GetParam().columns * GetParam().rows;
    ASSERT_EQ(FolderEntries(folder).size(), static_cast<std::size_t>(count));
    for (int32_t n = 1; n <= count; ++n) {
      const std::string name = std::to_string(n) + ".bmp";
      ASSERT_EQ(FileBytes(folder + name), FileBytes(expected + name)) << name << ", budget " << budget;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, StreamedCutting,
    testing::Values(
        CutCase{"Bmp24BottomUpPadded", "bmp", [] { return MakeBmp(183, 150, 24, false, false); }, 3, 5, true},
        CutCase{"Bmp24TopDown", "bmp", [] { return MakeBmp(180, 150, 24, true, false); }, 4, 3, true},
        CutCase{"Bmp32", "bmp", [] { return MakeBmp(120, 400, 32, false, false); }, 2, 2, true},
        CutCase{"Bmp8Palette", "bmp", [] { return MakeBmp(150, 120, 8, false, false); }, 5, 4, true},
        CutCase{"Bmp8Rle", "BMP", [] { return MakeBmp(150, 120, 8, false, true); }, 3, 2, true},
        // Without restart markers: in bands from the rows its pre-scan found.
        CutCase{"JpegOneScan", "jpg", [] { return EncodeJpeg(Jpeg(192, 144, 3, 2, 2, 0)); }, 4, 3, true},
        CutCase{"JpegOneScanTall", "jpg", [] { return EncodeJpeg(Jpeg(160, 600, 3, 2, 2, 0)); }, 2, 5, true},
        CutCase{"JpegOneScanGrey", "jpg", [] { return EncodeJpeg(Jpeg(120, 360, 1, 0, 0, 0)); }, 3, 4, true},
        CutCase{"JpegRestartEveryRow", "jpg", [] { return EncodeJpeg(Jpeg(192, 400, 3, 2, 2, 1)); }, 3, 2, true},
        CutCase{"JpegRestartEveryRowTallTiles", "jpeg", [] { return EncodeJpeg(Jpeg(160, 800, 3, 2, 2, 1)); }, 2, 2, true},
        CutCase{"JpegRestartEveryThreeMcus", "jpg", [] { return EncodeJpeg(Jpeg(176, 400, 3, 2, 2, 0, 3)); }, 2, 5, true},
        CutCase{"JpegRestartFourTwoTwo", "jpg", [] { return EncodeJpeg(Jpeg(192, 300, 3, 2, 1, 2)); }, 4, 6, true},
        CutCase{"JpegGreyRestarts", "jpg", [] { return EncodeJpeg(Jpeg(120, 360, 1, 0, 0, 1)); }, 3, 4, true},
        CutCase{"JpegCmykRestarts", "jpg", [] { return EncodeJpeg(Jpeg(128, 320, 4, 0, 0, 1)); }, 2, 4, true},
        CutCase{"JpegProgressive", "jpg", [] { return EncodeJpeg(Jpeg(192, 144, 3, 2, 2, 0, 0, true)); }, 2, 3, false},
        CutCase{"JpegLongHeader", "jpg", [] { return WithLongHeader(EncodeJpeg(Jpeg(192, 400, 3, 2, 2, 1))); }, 3, 2,
                true}),
    [](const testing::TestParamInfo<CutCase>& info) { return info.param.name; });

// A damaged file raises the message the windows' decoder gives for it in one piece,
// with and without restart markers, on several threads: a file cut short, and a file
// fuzzing found (kept among the hostile regressions) whose byte too many before a
// restart marker libjpeg counts at that marker and reports only at a later one, in the
// rows of another band.
struct DamageCase {
  const char* name;
  std::function<Bytes()> file;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

Bytes CutShort(int restart_rows) {
  Bytes jpeg = EncodeJpeg(Jpeg(192, 400, 3, 2, 2, restart_rows));
  jpeg.resize(jpeg.size() * 2 / 3);
  return jpeg;
}

Bytes Regression(const std::string& name) {
  const std::vector<unsigned char> bytes = FileBytes(std::string(HOSTILE_REGRESSIONS_DIR) + "/" + name);
  return Bytes(bytes.begin(), bytes.end());
}

class StreamedDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(StreamedDamage, RaisesTheDecodersMessage) {
  const Bytes jpeg = GetParam().file();
  ASSERT_FALSE(jpeg.empty());
  std::string expected;
  try {
    DecodeJpeg(jpeg, 1);
  } catch (const EInvalidGraphic& error) {
    expected = error.what();
  }
  ASSERT_NE(expected, "");
  TempFolder root;
  const std::string path = root.Path() + "/damaged.jpg";
  WriteTextFile(path, std::string(jpeg.begin(), jpeg.end()));
  // The default budget, and one of a byte: bands of one row.
  for (const int64_t budget : {int64_t{0}, int64_t{1}}) {
    for (const int rows : {1, 4, 6}) {
      for (const int threads : {1, 3, 8}) {
        const std::unique_ptr<RowSource> source = OpenRowSource(path);
        StreamedCut cut;
        cut.columns = 1;
        cut.rows = rows;
        cut.threads = threads;
        cut.path_of = [&](int32_t k) { return root.Path() + "/" + std::to_string(k + 1) + ".bmp"; };
        cut.write = WriteBmp24File;
        cut.in_bands = &kBmp24InBands;
        cut.budget = budget;
        const std::string run = std::to_string(rows) + " rows on " + std::to_string(threads) + " threads, budget " +
                                std::to_string(budget);
        try {
          CutStreamed(*source, cut);
          ADD_FAILURE() << "no error for " << run;
        } catch (const EInvalidGraphic& error) {
          EXPECT_EQ(std::string(error.what()), expected) << run;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StreamedDamage,
                         testing::Values(DamageCase{"CutShort", [] { return CutShort(0); }},
                                         DamageCase{"CutShortWithMarkers", [] { return CutShort(1); }},
                                         DamageCase{"ByteReportedPastABand", [] {
                                                      return Regression("extraneous-byte-reported-past-a-band.jpg");
                                                    }}),
                         [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// The plan's memory for grids of one to many rows of tiles: within the budget whenever
// the budget holds a band of one row, whole rows of tiles while they fit, bands once
// they do not; and the 2 x 2 cut of a picture needs a fraction of it.
struct PlanCase {
  int32_t columns;
  int32_t rows;
  int64_t budget;
  bool in_bands;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.columns << "x" << c.rows << " in " << c.budget; }

class StreamedPlanning : public testing::TestWithParam<PlanCase> {};

TEST_P(StreamedPlanning, StaysWithinTheBudget) {
  TempFolder root;
  const std::string path = root.Path() + "/wide.bmp";
  const Bytes bmp = MakeBmp(1200, 960, 24, false, false);
  WriteTextFile(path, std::string(bmp.begin(), bmp.end()));
  const std::unique_ptr<RowSource> source = OpenRowSource(path);
  for (const BandedWriting* writing : {&kBmp24InBands, &kPngInBands}) {
    StreamedCut cut;
    cut.columns = GetParam().columns;
    cut.rows = GetParam().rows;
    cut.threads = 8;
    cut.in_bands = writing;
    cut.budget = GetParam().budget;
    const StreamedPlan plan = PlanStreamedCut(*source, cut);
    EXPECT_LE(plan.bytes, GetParam().budget);
    EXPECT_EQ(plan.bands_per_row > 1, GetParam().in_bands);
    EXPECT_GE(int64_t{plan.band_rows} * plan.bands_per_row, 960 / GetParam().rows);
    EXPECT_GE(plan.buffers, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StreamedPlanning,
                         testing::Values(PlanCase{2, 2, int64_t{20} << 20, false},
                                         PlanCase{2, 2, int64_t{3} << 20, true},
                                         PlanCase{30, 20, int64_t{1} << 20, false},
                                         PlanCase{1, 1, int64_t{2} << 20, true},
                                         PlanCase{6, 60, int64_t{512} << 10, false}));

// Less memory available than the fewest rows the cutting can hold: refused with the
// windows' message before any file is written; with enough, the same cut is made.
TEST(StreamedCuttingMemory, RefusesACutThatDoesNotFitWhatIsAvailable) {
  TempFolder root;
  const std::string path = root.Path() + "/progressive.jpg";
  // Its decoder keeps the coefficients of the whole picture, 12 MB, whatever is read.
  const Bytes jpeg = EncodeJpeg(Jpeg(2000, 2000, 3, 2, 2, 0, 0, true));
  WriteTextFile(path, std::string(jpeg.begin(), jpeg.end()));
  const auto cut_with = [&](int64_t available) {
    const ScopedMemoryBudget budget(available);
    const std::unique_ptr<RowSource> source = OpenRowSource(path);
    StreamedCut cut;
    cut.columns = 2;
    cut.rows = 2;
    cut.threads = 4;
    cut.path_of = [&](int32_t k) { return root.Path() + "/" + std::to_string(k + 1) + ".bmp"; };
    cut.write = WriteBmp24File;
    cut.in_bands = &kBmp24InBands;
    CutStreamed(*source, cut);
  };
  try {
    cut_with(5'000'000);
    ADD_FAILURE() << "not refused";
  } catch (const EOutOfResources& error) {
    EXPECT_EQ(std::string(error.what()),
              "Not enough memory to cut a picture of 2000 × 2000 pixels: it needs 13 MB, but only 5 MB are available");
  }
  EXPECT_EQ(FolderEntries(root.Path()), std::vector<std::string>{"progressive.jpg"});
  cut_with(int64_t{100} << 20);
  EXPECT_EQ(FolderEntries(root.Path()).size(), 5u);
}

}  // namespace
