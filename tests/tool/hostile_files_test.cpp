// The hostile-file corpus (tests/hostile/make_corpus.py, generated into the build
// folder) and the regression files of fuzzing (tests/hostile/regressions/), each opened
// the way the main window opens a file: TPicture::LoadFromFile into a picture that
// already holds a known picture; the files of the kinds only mosaic-cut reads, the way
// it reads them: the kind told by the first bytes, the rows read top-down in bands. A file either decodes to exactly the pixels its
// generator (or libjpeg's djpeg) says, or is refused with an error of the platform's own
// whose message names the file, and the previous picture stays. A decoded picture is
// also drawn and assigned to a bitmap, as the cutting does.
//
// Time and peak memory (heap and mappings) of every load are printed ("[ MEASURE ]")
// and recorded as test properties; the peak is checked against a generous bound of what
// the file honestly needs. Time is not checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "hostile/allocation_meter.h"
#include "platform/base/errors.h"
#include "platform/formats/kinds.h"
#include "platform/system/file_reader.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/picture.h"
#include "support/bmp_bytes.h"
#include "support/memory_budget.h"
#include "support/png_files.h"

using namespace mosaic;

namespace {

namespace fs = std::filesystem;

struct Case {
  std::string file;  // path of the file
  std::string name;  // its file name
  std::string expect;
  int32_t width = -1;  // -1: not fixed
  int32_t height = -1;
  std::string reference;  // path of the P5/P6/P7 reference, empty when none
  int tolerance = 0;
  std::string message;  // a text the error message must hold
  std::string note;
  std::string probes;  // "x,y=r,g,b,a;...": pixels a decode must have, empty when none
  bool rows = false;   // read as mosaic-cut reads it, not opened as the windows open it
};

// GoogleTest names a failing case by this instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

std::vector<Case> CorpusCases() {
  std::vector<Case> cases;
  std::ifstream manifest(std::string(HOSTILE_CORPUS_DIR) + "/corpus.tsv");
  for (std::string line; std::getline(manifest, line);) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() < 9) continue;
    Case c;
    c.name = f[0];
    c.file = std::string(HOSTILE_CORPUS_DIR) + "/" + f[0];
    c.expect = f[1];
    c.width = f[2] == "-" ? -1 : std::stoi(f[2]);
    c.height = f[3] == "-" ? -1 : std::stoi(f[3]);
    c.reference = f[4] == "-" ? "" : std::string(HOSTILE_CORPUS_DIR) + "/" + f[4];
    c.tolerance = std::stoi(f[5]);
    c.message = f[6] == "{file}" ? f[0] : f[6];
    c.note = f[7];
    c.probes = f[8] == "-" ? "" : f[8];
    c.rows = f.size() > 9 && f[9] == "rows";
    cases.push_back(c);
  }
  return cases;
}

bool IsPictureName(const std::string& name) {
  std::string extension = fs::path(name).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* known : {".bmp", ".jpg", ".jpeg", ".ico", ".emf", ".wmf"}) {
    if (extension == known) return true;
  }
  return false;
}

// Inputs that once made a loader fail: they must now decode or be refused cleanly.
std::vector<Case> RegressionCases() {
  std::vector<Case> cases;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(HOSTILE_REGRESSIONS_DIR, error)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !IsPictureName(name)) continue;
    Case c;
    c.name = name;
    c.file = entry.path().string();
    c.expect = "either";
    c.message = name;
    c.note = "found by fuzzing";
    cases.push_back(c);
  }
  std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
  return cases;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases = CorpusCases();
  std::erase_if(cases, [](const Case& c) { return c.rows; });
  const std::vector<Case> regressions = RegressionCases();
  cases.insert(cases.end(), regressions.begin(), regressions.end());
  return cases;
}

std::vector<Case> RowCases() {
  std::vector<Case> cases = CorpusCases();
  std::erase_if(cases, [](const Case& c) { return !c.rows; });
  return cases;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A reference picture: red, green, blue and alpha (255 without an alpha channel).
struct Reference {
  int32_t width = 0;
  int32_t height = 0;
  bool has_alpha = false;
  std::vector<uint8_t> rgba;
};

// Reads P5 (grey), P6 (RGB) and P7 RGB_ALPHA files with a maximum value of 255.
Reference ReadReference(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  std::string text(bytes.begin(), bytes.end());
  Reference ref;
  std::size_t body = 0;
  int channels = 3;
  if (text.starts_with("P7")) {
    body = text.find("ENDHDR\n") + 7;
    std::istringstream header(text.substr(0, body));
    for (std::string key; header >> key;) {
      if (key == "WIDTH") header >> ref.width;
      if (key == "HEIGHT") header >> ref.height;
      if (key == "DEPTH") header >> channels;
    }
    ref.has_alpha = channels == 4;
  } else {
    channels = text.starts_with("P5") ? 1 : 3;
    std::istringstream header(text);
    std::string magic;
    int maxval = 0;
    header >> magic >> ref.width >> ref.height >> maxval;
    body = static_cast<std::size_t>(header.tellg()) + 1;
  }
  const std::size_t count = static_cast<std::size_t>(ref.width) * static_cast<std::size_t>(ref.height);
  if (bytes.size() < body + count * static_cast<std::size_t>(channels)) {
    throw std::runtime_error("reference " + path + " is short");
  }
  ref.rgba.resize(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes.data() + body + i * static_cast<std::size_t>(channels);
    ref.rgba[4 * i] = p[0];
    ref.rgba[4 * i + 1] = channels >= 3 ? p[1] : p[0];
    ref.rgba[4 * i + 2] = channels >= 3 ? p[2] : p[0];
    ref.rgba[4 * i + 3] = channels == 4 ? p[3] : 255;
  }
  return ref;
}

// Empty when the decoded picture matches the reference; otherwise the first difference.
// With an alpha channel, the alpha must match and colours count where it is opaque.
std::string CompareWithReference(const PixelBuffer& pixels, const Reference& ref, int tolerance) {
  if (pixels.width != ref.width || pixels.height != ref.height) {
    return "decoded " + std::to_string(pixels.width) + " x " + std::to_string(pixels.height) + ", reference " +
           std::to_string(ref.width) + " x " + std::to_string(ref.height);
  }
  for (int32_t y = 0; y < ref.height; ++y) {
    for (int32_t x = 0; x < ref.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(ref.width) + x;
      const uint8_t* want = ref.rgba.data() + 4 * i;
      const uint8_t alpha = pixels.alpha.empty() ? 255 : pixels.alpha[i];
      if (ref.has_alpha && alpha != want[3]) {
        return "alpha at " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(alpha) +
               ", reference " + std::to_string(want[3]);
      }
      if (want[3] != 255) continue;
      const uint8_t* got = pixels.Row(y) + 3 * static_cast<std::size_t>(x);
      const int got_rgb[3] = {got[2], got[1], got[0]};
      for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(got_rgb[channel] - want[channel]) > tolerance) {
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(got_rgb[0]) + "," +
                 std::to_string(got_rgb[1]) + "," + std::to_string(got_rgb[2]) + ", reference " +
                 std::to_string(want[0]) + "," + std::to_string(want[1]) + "," + std::to_string(want[2]);
        }
      }
    }
  }
  return {};
}

// The pixels of a graphic around (x, y), and where (x, y) lies in them: a metafile is
// drawn for that one pixel only, as the main window draws only what it shows (a
// metafile's frame may be far larger than what fits in memory); other kinds give all
// their pixels.
struct PixelsAround {
  std::shared_ptr<const PixelBuffer> pixels;
  int32_t x = 0;
  int32_t y = 0;
};

PixelsAround PixelsFor(const TGraphic& graphic, int32_t x, int32_t y) {
  if (const auto* metafile = dynamic_cast<const TMetafile*>(&graphic)) {
    return {metafile->ImagePart({x, y, x + 1, y + 1}), 0, 0};
  }
  return {graphic.Image(), x, y};
}

// Empty when every probe "x,y=r,g,b,a" holds; alpha 0 probes check transparency only.
std::string CheckProbes(const TGraphic& graphic, const std::string& probes) {
  for (const std::string& probe : Split(probes, ';')) {
    int x = 0, y = 0, r = 0, g = 0, b = 0, a = 0;
    if (std::sscanf(probe.c_str(), "%d,%d=%d,%d,%d,%d", &x, &y, &r, &g, &b, &a) != 6) return "bad probe " + probe;
    if (x >= graphic.Width() || y >= graphic.Height()) return "probe " + probe + " outside the picture";
    const PixelsAround around = PixelsFor(graphic, x, y);
    const PixelBuffer& pixels = *around.pixels;
    const std::size_t i = static_cast<std::size_t>(around.y) * static_cast<std::size_t>(pixels.width) + around.x;
    const int alpha = pixels.alpha.empty() ? 255 : pixels.alpha[i];
    const uint8_t* p = pixels.Row(around.y) + 3 * static_cast<std::size_t>(around.x);
    if (alpha != a || (a != 0 && (p[2] != r || p[1] != g || p[0] != b))) {
      return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(p[2]) + "," +
             std::to_string(p[1]) + "," + std::to_string(p[0]) + "," + std::to_string(alpha) + ", expected " + probe;
    }
  }
  return {};
}

// The picture the main window held before: 3 x 2 known pixels, written as a BMP file.
class KnownPicture {
 public:
  KnownPicture() : path_(fs::temp_directory_path() / ("mosaic-hostile-known-" + std::to_string(getpid()) + ".bmp")) {
    pixels_ = PixelBuffer::Allocate(3, 2);
    for (std::size_t i = 0; i < pixels_->ByteCount(); ++i) pixels_->data[i] = static_cast<uint8_t>(i * 40 + 3);
    const std::vector<uint8_t> file = EncodeBmp24(*pixels_);
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                 static_cast<std::streamsize>(file.size()));
  }
  ~KnownPicture() { fs::remove(path_); }
  std::string Path() const { return path_.string(); }

  bool HeldBy(const TPicture& picture) const {
    const TGraphic* graphic = picture.Graphic();
    if (graphic == nullptr || graphic->Width() != 3 || graphic->Height() != 2) return false;
    return std::memcmp(graphic->Image()->data.get(), pixels_->data.get(), pixels_->ByteCount()) == 0;
  }

 private:
  fs::path path_;
  std::shared_ptr<PixelBuffer> pixels_;
};

// What the cutting and the preview do with an opened picture.
void DrawAndAssign(const TGraphic& graphic) {
  TBitmap surface;
  surface.SetSize(16, 16);
  surface.Canvas().Draw(-2, -3, graphic);
  const bool convertible = std::strcmp(graphic.KindName(), "bitmap") == 0 ||
                           std::strcmp(graphic.KindName(), "JPEG image") == 0;
  TBitmap copy;
  if (convertible) {
    copy.Assign(graphic);
    EXPECT_EQ(copy.Width(), graphic.Width());
    EXPECT_EQ(copy.Height(), graphic.Height());
  } else {
    EXPECT_THROW(copy.Assign(graphic), EConvertError) << graphic.KindName();
  }
}

// Bytes a load may take at its peak: a fixed allowance for the decoders' own tables
// plus a few copies of the file and of the decoded picture.
int64_t HonestPeak(std::size_t file_size, int64_t decoded_pixels) {
  return (int64_t{64} << 20) + 16 * static_cast<int64_t>(file_size) + 16 * decoded_pixels;
}

class HostileFile : public testing::TestWithParam<Case> {};

TEST_P(HostileFile, OpensLikeTheMainWindow) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.name + ": " + c.note);
  const KnownPicture known;
  TPicture picture;
  picture.LoadFromFile(known.Path());
  const TGraphic* previous = picture.Graphic();

  std::string error_message;
  bool threw = false;
  bool platform_error = false;
  allocation_meter::Reset();
  const int64_t held_before = allocation_meter::Current();
  const auto start = std::chrono::steady_clock::now();
  try {
    picture.LoadFromFile(c.file);
  } catch (const Exception& error) {
    threw = platform_error = true;
    error_message = error.what();
  } catch (const std::exception& error) {
    threw = true;
    error_message = error.what();
  }
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const int64_t peak = allocation_meter::Peak() - held_before;
  const bool decoded = !threw;

  const std::size_t file_size = fs::file_size(c.file);
  // A metafile holds no pixels: opening one costs what its records cost, whatever its
  // frame.
  const bool metafile = decoded && dynamic_cast<const TMetafile*>(picture.Graphic()) != nullptr;
  const int64_t pixels = decoded && !metafile ? int64_t{picture.Width()} * picture.Height() : 0;
  std::printf("[ MEASURE  ] %s: %s, %.2f ms, peak memory %lld bytes, file %zu bytes%s%s\n", c.name.c_str(),
              decoded ? "decoded" : "refused", milliseconds, static_cast<long long>(peak), file_size,
              decoded ? "" : ": ", error_message.c_str());
  RecordProperty("outcome", decoded ? "decoded" : "refused");
  RecordProperty("milliseconds", std::to_string(milliseconds));
  RecordProperty("peak_memory_bytes", std::to_string(peak));
  if (c.expect == "refuse" || decoded) {
    EXPECT_LE(peak, HonestPeak(file_size, pixels)) << "the load held far more memory than the file needs";
  }

  if (!decoded) {
    EXPECT_TRUE(platform_error) << "not one of the platform's errors: " << error_message;
    EXPECT_NE(c.expect, "decode") << "refused: " << error_message;
    EXPECT_FALSE(error_message.empty());
    EXPECT_NE(error_message.find(c.message), std::string::npos)
        << "the message does not name " << c.message << ": " << error_message;
    EXPECT_EQ(picture.Graphic(), previous) << "the previous picture was replaced";
    EXPECT_TRUE(known.HeldBy(picture)) << "the previous picture changed";
    return;
  }

  EXPECT_NE(c.expect, "refuse") << "decoded to " << picture.Width() << " x " << picture.Height();
  ASSERT_NE(picture.Graphic(), nullptr);
  const TGraphic& graphic = *picture.Graphic();
  if (c.width >= 0) {
    EXPECT_EQ(graphic.Width(), c.width);
    EXPECT_EQ(graphic.Height(), c.height);
  }
  if (!c.reference.empty()) {
    EXPECT_EQ(CompareWithReference(*graphic.Image(), ReadReference(c.reference), c.tolerance), "");
  }
  EXPECT_EQ(CheckProbes(graphic, c.probes), "");
  DrawAndAssign(graphic);
}

// With only a few megabytes available every file still either opens or is refused with
// one of the platform's errors, keeping the previous picture; what opens holds no block
// larger than the budget.
TEST_P(HostileFile, OpensOrIsRefusedWithLittleMemory) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.name + ": " + c.note);
  constexpr int64_t kBudget = 4'000'000;
  const KnownPicture known;
  TPicture picture;
  picture.LoadFromFile(known.Path());
  const TGraphic* previous = picture.Graphic();
  const ScopedMemoryBudget budget(kBudget);
  try {
    picture.LoadFromFile(c.file);
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()), "");
    EXPECT_EQ(picture.Graphic(), previous) << "the previous picture was replaced";
    EXPECT_TRUE(known.HeldBy(picture)) << "the previous picture changed";
    return;
  }
  const bool metafile = dynamic_cast<const TMetafile*>(picture.Graphic()) != nullptr;
  if (!metafile) {
    EXPECT_LE(int64_t{picture.Width()} * picture.Height() * 3, kBudget);
  }
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileFile, testing::ValuesIn(AllCases()), CaseName);

// The rows of a file mosaic-cut reads: its kind told by its first bytes (kinds.h), its
// rows read top-down in bands of 5, converted to 8-bit RGBA as a reference holds them.
struct ReadRows {
  int32_t width = 0;
  int32_t height = 0;
  int bits = 8;
  std::vector<uint8_t> rgba;
};

ReadRows ReadAsMosaicCutReads(const std::string& path) {
  std::array<uint8_t, kSniffBytes> head{};
  const std::size_t got = FileReader(path).ReadUpTo(0, head);
  const auto kinds = PictureKinds();
  const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const PictureKind& k) {
    return k.sniff != nullptr && k.open_rows != nullptr && k.sniff(std::span(head).first(got));
  });
  if (kind == kinds.end()) throw EInvalidGraphic("No kind of picture mosaic-cut reads");
  const std::unique_ptr<RowSource> source = kind->open_rows(std::make_unique<FileReader>(path, StreamReading::kInOrder));
  ReadRows read{source->Width(), source->Height(), source->Layout().bits, {}};
  const std::size_t row = static_cast<std::size_t>(read.width) * source->Layout().BytesPerPixel();
  std::vector<uint8_t> band(row * 5);
  for (int32_t first = 0; first < read.height; first += 5) {
    const int32_t end = std::min(first + 5, read.height);
    source->Read(first, end, band.data(), row);
    const std::vector<uint16_t> rgba16 =
        AsRgba16(std::span<const uint8_t>(band.data(), row * static_cast<std::size_t>(end - first)), source->Layout());
    for (const uint16_t value : rgba16) read.rgba.push_back(static_cast<uint8_t>(value / 257));
  }
  return read;
}

class HostileRows : public testing::TestWithParam<Case> {};

TEST_P(HostileRows, ReadsLikeMosaicCut) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.name + ": " + c.note);
  allocation_meter::Reset();
  const int64_t held_before = allocation_meter::Current();
  ReadRows read;
  std::string error_message;
  bool threw = false;
  bool platform_error = false;
  try {
    read = ReadAsMosaicCutReads(c.file);
  } catch (const Exception& error) {
    threw = platform_error = true;
    error_message = error.what();
  } catch (const std::exception& error) {
    threw = true;
    error_message = error.what();
  }
  const int64_t peak = allocation_meter::Peak() - held_before;
  std::printf("[ MEASURE  ] %s: %s, peak memory %lld bytes%s%s\n", c.name.c_str(), threw ? "refused" : "decoded",
              static_cast<long long>(peak), threw ? ": " : "", error_message.c_str());
  // Rows are read in bands: never the whole of a large declared picture.
  EXPECT_LE(peak, HonestPeak(fs::file_size(c.file), threw ? 0 : int64_t{read.width} * read.height));
  if (threw) {
    EXPECT_TRUE(platform_error) << "not one of the platform's errors: " << error_message;
    EXPECT_NE(c.expect, "decode") << "refused: " << error_message;
    EXPECT_NE(error_message.find(c.message), std::string::npos)
        << "the message does not hold " << c.message << ": " << error_message;
    return;
  }
  EXPECT_NE(c.expect, "refuse") << "decoded to " << read.width << " x " << read.height;
  if (c.width >= 0) {
    EXPECT_EQ(read.width, c.width);
    EXPECT_EQ(read.height, c.height);
  }
  if (!c.reference.empty()) {
    const Reference ref = ReadReference(c.reference);
    ASSERT_EQ(read.bits, 8) << "references hold 8-bit samples";
    ASSERT_EQ(read.width, ref.width);
    ASSERT_EQ(read.height, ref.height);
    EXPECT_EQ(read.rgba, ref.rgba);
  }
}

// With only a few megabytes available every file is still read or refused with one of
// the platform's errors.
TEST_P(HostileRows, IsReadOrRefusedWithLittleMemory) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.name + ": " + c.note);
  const ScopedMemoryBudget budget(4'000'000);
  try {
    ReadAsMosaicCutReads(c.file);
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileRows, testing::ValuesIn(RowCases()), CaseName);

// Guards against a corpus that was not generated: the table above would be empty.
TEST(HostileCorpus, IsGenerated) {
  const std::vector<Case> cases = CorpusCases();
  EXPECT_GT(cases.size(), 200u);
  for (const char* kind : {".bmp", ".jpg", ".ico", ".emf", ".wmf", ".png"}) {
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [kind](const Case& c) { return c.name.ends_with(kind); }))
        << kind;
  }
}

}  // namespace
