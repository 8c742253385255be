// The JPEG rows reader's memory, counted by the allocation meter: a picture read a row
// at a time never holds more than it held after the first rows (a CMYK picture, whose rows are
// converted through a scratch row, as well as a colour one), and a file that is no JPEG
// file is refused from its first chunk, never read whole.
#include "platform/formats/jpeg/jpeg_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "hostile/allocation_meter.h"
#include "platform/base/errors.h"
#include "platform/system/file_reader.h"
#include "support/jpeg_writer.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

struct RowsCase {
  const char* name;
  int components;
  int restart_rows;
};

void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }

class JpegRowsMemory : public testing::TestWithParam<RowsCase> {};

TEST_P(JpegRowsMemory, HoldsNoMoreAtAnyRowThanAfterTheFirst) {
  constexpr int kWidth = 1024;
  constexpr int kHeight = 2048;
  TempFolder folder;
  const std::string path = folder.Path() + "/picture.jpg";
  // Progressive: a file read in order (a sequential file without markers decodes in bands).
  const std::vector<uint8_t> jpeg =
      EncodeJpeg(Progressive(Recipe(kWidth, kHeight, GetParam().components, 0, 0, GetParam().restart_rows)));
  WriteTextFile(path, std::string(jpeg.begin(), jpeg.end()));
  const FileReader file(path);
  JpegRows rows(file);
  std::vector<uint8_t> row(kWidth * 3);
  int64_t after_first = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    rows.Read(y, y + 1, RowDestination{row.data(), row.size()});
    if (y == 15) {
      after_first = allocation_meter::Current();
      allocation_meter::Reset();
    }
  }
  // A scratch row taken per call would pile up 4 KB a row, 8 MB by the bottom, where
  // the decoder frees it all at once.
  EXPECT_LT(allocation_meter::Peak() - after_first, 64 << 10);
}

INSTANTIATE_TEST_SUITE_P(Table, JpegRowsMemory,
                         testing::Values(RowsCase{"Cmyk", 4, 0}, RowsCase{"Colour", 3, 0}, RowsCase{"Grey", 1, 0}),
                         [](const testing::TestParamInfo<RowsCase>& info) { return info.param.name; });

TEST(JpegRowsRefusal, AFileOfZerosIsRefusedFromItsFirstChunk) {
  TempFolder folder;
  const std::string path = folder.Path() + "/zeros.jpg";
  WriteTextFile(path, std::string(std::size_t{16} << 20, '\0'));
  allocation_meter::Reset();
  const int64_t before = allocation_meter::Current();
  try {
    const FileReader file(path);
    JpegRows rows(file);
    ADD_FAILURE() << "not refused";
  } catch (const EInvalidGraphic& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot decode JPEG: Not a JPEG file: starts with 0x00 0x00");
  }
  EXPECT_LT(allocation_meter::Peak() - before, 1 << 20);
}

}  // namespace
