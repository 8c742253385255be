// mosaic-cut's opening of a picture file: its kind is told by its first bytes, not by
// its name, for files and named pipes alike; a file of no kind read here gets one
// message naming those kinds, from the table; a file named as a kind read but holding
// nothing of it gets that kind's reader's message; icons and metafiles keep the
// windows' refusal.
#include "core/row_sources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/graphics/pixel_buffer.h"
#include "support/bmp_bytes.h"
#include "support/jpeg_writer.h"
#include "support/temp_folder.h"

using namespace mosaic;

namespace {

using Bytes = std::vector<uint8_t>;

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

Bytes Jpeg() { return EncodeJpeg(Recipe(48, 32, 3, 2, 2)); }
Bytes Bmp() { return EncodeBmp24(*PixelBuffer::Filled(20, 10, 0x40)); }

struct ContentCase {
  std::string name;      // the file's name
  Bytes (*content)();
  std::string kind;      // the kind read
  int32_t width;
  int32_t height;
};

void PrintTo(const ContentCase& c, std::ostream* out) { *out << c.name; }

class ByContent : public testing::TestWithParam<ContentCase> {
 protected:
  TempFolder folder_;
};

TEST_P(ByContent, ReadsThePictureAsWhatItHolds) {
  const std::string path = folder_.Path() + "/" + GetParam().name;
  WriteBytes(path, GetParam().content());
  const OpenedPicture opened = OpenPicture(path);
  ASSERT_NE(opened.kind, nullptr);
  EXPECT_EQ(opened.kind->name, GetParam().kind);
  EXPECT_EQ(opened.rows->Width(), GetParam().width);
  EXPECT_EQ(opened.rows->Height(), GetParam().height);
  EXPECT_TRUE(opened.rows->Layout().IsBgr8());
}

INSTANTIATE_TEST_SUITE_P(Table, ByContent,
                         testing::Values(ContentCase{"photo.jpg", Jpeg, "jpeg", 48, 32},
                                         ContentCase{"x.png", Jpeg, "jpeg", 48, 32},
                                         ContentCase{"no-extension", Jpeg, "jpeg", 48, 32},
                                         ContentCase{"icon.ico", Jpeg, "jpeg", 48, 32},
                                         ContentCase{"picture.bmp", Bmp, "bmp", 20, 10},
                                         ContentCase{"picture.jpg", Bmp, "bmp", 20, 10},
                                         ContentCase{"picture.dat", Bmp, "bmp", 20, 10}),
                         [](const testing::TestParamInfo<ContentCase>& info) {
                           std::string name;
                           for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

struct RefusalCase {
  std::string name;
  Bytes content;
  std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusals : public testing::TestWithParam<RefusalCase> {
 protected:
  TempFolder folder_;
};

TEST_P(Refusals, SayWhatTheFileIsNot) {
  const std::string path = folder_.Path() + "/" + GetParam().name;
  WriteBytes(path, GetParam().content);
  try {
    OpenPicture(path);
    FAIL() << "opened";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

const std::string kNoKind = "Not a picture mosaic-cut reads (" + ReadKindNames() + ")";

INSTANTIATE_TEST_SUITE_P(
    Table, Refusals,
    testing::Values(RefusalCase{"text.dat", {'h', 'e', 'l', 'l', 'o'}, kNoKind},
                    RefusalCase{"empty.dat", {}, kNoKind},
                    RefusalCase{"one-byte", {'B'}, kNoKind},
                    // Named as a kind read: that kind's reader tells what is wrong.
                    RefusalCase{"zeros.jpg", Bytes(64, 0), "Cannot decode JPEG: Not a JPEG file: starts with 0x00 0x00"},
                    RefusalCase{"empty.png", {}, "Cannot decode PNG: the file is empty"},
                    RefusalCase{"icon.ico", {0, 0, 1, 0, 1, 0, 16, 16}, "Cannot assign an icon to a bitmap"},
                    RefusalCase{"drawing.emf", {1, 0, 0, 0, 108, 0, 0, 0}, "Cannot assign a metafile to a bitmap"},
                    RefusalCase{"drawing.WMF", {0xD7, 0xCD, 0xC6, 0x9A}, "Cannot assign a metafile to a bitmap"}),
    [](const testing::TestParamInfo<RefusalCase>& info) {
      std::string name;
      for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A named pipe is told by its first bytes as a file is, whatever its name, and read in
// order as it comes.
TEST(NamedPipe, IsToldByItsContent) {
  TempFolder folder;
  const std::string pipe = folder.Path() + "/picture.bmp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const Bytes jpeg = Jpeg();
  std::thread writer([&] { WriteBytes(pipe, jpeg); });
  OpenedPicture opened;
  try {
    opened = OpenPicture(pipe);
  } catch (...) {
    writer.join();
    throw;
  }
  ASSERT_NE(opened.kind, nullptr);
  EXPECT_EQ(opened.kind->name, "jpeg");
  EXPECT_FALSE(opened.rows->AnyOrder());
  std::vector<uint8_t> rows(opened.rows->Stride() * 32);
  opened.rows->Read(0, 32, rows.data(), opened.rows->Stride());
  writer.join();
}

}  // namespace
