// The hostile TIFF files of tests/hostile/tiff_cases.py, each read whole through the
// TIFF reader: a file decodes to the size its case gives, or is refused with the
// reader's own error ("Cannot decode TIFF: ..."), or the file's ("Cannot read
// file ..."), never a crash, a hang or an error of another kind. The sanitizer build
// runs the same cases.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/tiff/tiff_reader.h"
#include "platform/system/file_reader.h"

using namespace mosaic;

namespace {

struct HostileTiff {
  std::string name;
  int32_t page = 1;
  std::string expect;
  int32_t width = -1;
  int32_t height = -1;
  std::string note;
  friend void PrintTo(const HostileTiff& c, std::ostream* out) { *out << c.name << " (" << c.note << ")"; }
};

std::vector<HostileTiff> Cases() {
  std::vector<HostileTiff> cases;
  std::ifstream list(std::string(TIFF_HOSTILE_DIR) + "/tiff-cases.tsv");
  for (std::string line; std::getline(list, line);) {
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
    if (f.size() < 6) continue;
    cases.push_back({f[0], std::stoi(f[1]), f[2], f[3] == "-" ? -1 : std::stoi(f[3]), f[4] == "-" ? -1 : std::stoi(f[4]),
                     f[5]});
  }
  return cases;
}

class TiffHostileFiles : public testing::TestWithParam<HostileTiff> {};

TEST_P(TiffHostileFiles, DecodeOrAreRefusedClearly) {
  const HostileTiff& c = GetParam();
  const std::string path = std::string(TIFF_HOSTILE_DIR) + "/" + c.name;
  try {
    const std::unique_ptr<RowSource> source = OpenTiffPage(std::make_unique<FileReader>(path), c.page);
    std::vector<uint8_t> rows(source->Stride() * static_cast<std::size_t>(source->Height()));
    source->Read(0, source->Height(), rows.data(), source->Stride());
    EXPECT_NE(c.expect, "refuse") << "decoded to " << source->Width() << " x " << source->Height();
    EXPECT_TRUE(c.width < 0 || source->Width() == c.width) << source->Width();
    EXPECT_TRUE(c.height < 0 || source->Height() == c.height) << source->Height();
  } catch (const EInvalidGraphic& error) {
    EXPECT_NE(c.expect, "decode") << error.what();
    EXPECT_EQ(std::string(error.what()).rfind("Cannot decode TIFF: ", 0), 0u) << error.what();
    EXPECT_GT(std::string(error.what()).size(), std::string("Cannot decode TIFF: ").size());
  } catch (const EInOutError& error) {
    EXPECT_NE(c.expect, "decode") << error.what();
    EXPECT_EQ(std::string(error.what()).rfind("Cannot read file " + path + ": ", 0), 0u) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, TiffHostileFiles, testing::ValuesIn(Cases()), [](const auto& info) {
  std::string name;
  for (const char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

}  // namespace
