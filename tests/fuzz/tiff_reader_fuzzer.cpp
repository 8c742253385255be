// Fuzzes the TIFF reader: the input is a TIFF file (seeded from the hostile TIFF files
// of tests/hostile/tiff_cases.py), opened at the page its first byte's low bit picks
// and read whole, then read again in bands of a height the input's second byte picks
// (from the last band to the first when the source takes any order) through a second
// source: both must give the same bytes, or both fail with a clear error of the
// reader's. Pictures of more than 64 MB of rows are only opened.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/tiff/tiff_reader.h"
#include "platform/system/file_reader.h"

using namespace mosaic;

namespace {

constexpr int64_t kLargestRows = int64_t{64} << 20;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "tiff reader fuzzer: %s\n", what.c_str());
  std::abort();
}

// The rows of the file, read in bands of `band` rows (0: in one read); empty with the
// error's text when the file is refused, or when the picture is too large to read here.
struct Outcome {
  std::vector<uint8_t> rows;
  std::string error;
  bool read = false;
};

Outcome ReadRows(const std::string& path, int32_t page, int32_t band) {
  Outcome outcome;
  try {
    const std::unique_ptr<RowSource> source = OpenTiffPage(std::make_unique<FileReader>(path), page);
    const int64_t bytes = static_cast<int64_t>(source->Stride()) * source->Height();
    if (bytes > kLargestRows) return outcome;
    outcome.rows.resize(static_cast<std::size_t>(bytes));
    const int32_t height = source->Height();
    const int32_t step = band > 0 ? band : height;
    std::vector<int32_t> tops;
    for (int32_t top = 0; top < height; top += step) tops.push_back(top);
    if (source->AnyOrder()) std::reverse(tops.begin(), tops.end());
    for (const int32_t top : tops) {
      source->Read(top, std::min(top + step, height), outcome.rows.data() + source->Stride() * static_cast<std::size_t>(top),
                   source->Stride());
    }
    outcome.read = true;
  } catch (const EInvalidGraphic& error) {
    if (std::strncmp(error.what(), "Cannot decode TIFF: ", 20) != 0) Fail(std::string("unclear error: ") + error.what());
    outcome.error = error.what();
  } catch (const EInOutError& error) {
    outcome.error = error.what();
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const int fd = memfd_create("tiff", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int32_t page = 1 + (data[0] & 1);
  const Outcome whole = ReadRows(path, page, 0);
  const Outcome banded = ReadRows(path, page, 1 + data[1] % 23);
  close(fd);
  // A damaged strip may fail in one order and be passed over in the other only when no
  // band needs it: a whole read that succeeds must be matched.
  if (whole.read && !banded.read && banded.error.empty()) return 0;
  if (whole.read && !banded.read) Fail("the whole read succeeded, the bands failed: " + banded.error);
  if (whole.read && banded.rows != whole.rows) Fail("bands differ from the whole read");
  return 0;
}
