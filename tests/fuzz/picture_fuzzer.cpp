// Fuzzes one picture kind, chosen at build time by FUZZ_EXTENSION: the file is loaded
// the way the main window loads it (TPicture::LoadFromFile into a picture that already
// holds another), then drawn onto a small bitmap, assigned to a bitmap as the cutting
// does, and written and read back as a BMP. Any fault the sanitizers see, any error
// that is not one of the platform's own, an empty message, a lost previous picture or
// a picture that does not survive the BMP round trip stops the run. A metafile is also
// drawn in parts (at its corners, across its edges, outside it) and as a thumbnail,
// the way the windows show it; one whose frame is too large to draw whole in a fuzzing
// run is only drawn in parts. JPEG files are also
// read with libjpeg directly: what both read must be the same pixels, and what libjpeg
// reads without a single warning the loader must not refuse.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_reader.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/picture.h"
#include "support/bmp_bytes.h"
#include "promised_pixels.h"
#include "reference_decoders.h"

using namespace mosaic;

namespace {

// Pictures above about a megapixel are passed over: their honest decoding needs more
// memory than a fuzzing run has, and the hostile-files test covers the size checks.
constexpr int64_t kMaxFuzzPixels = int64_t{1} << 20;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "picture fuzzer (.%s): %s: %s\n", FUZZ_EXTENSION, what, detail.c_str());
  std::abort();
}

std::string TempPath(const std::string& name) {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/mosaic-fuzz-" +
         std::to_string(getpid()) + "-" + name;
}

void WriteBytes(const std::string& path, std::span<const uint8_t> bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("cannot create", path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !written) Fail("cannot write", path);
}

struct Paths {
  std::string known = TempPath("known.bmp");
  std::string input = TempPath(std::string("input.") + FUZZ_EXTENSION);
  ~Paths() {
    std::remove(known.c_str());
    std::remove(input.c_str());
  }
};

// The picture held before each load: a 3 x 2 bitmap, written once.
const Paths& FuzzPaths() {
  static const Paths paths = [] {
    Paths made;
    auto pixels = PixelBuffer::Allocate(3, 2);
    for (std::size_t i = 0; i < pixels->ByteCount(); ++i) pixels->data[i] = static_cast<uint8_t>(i * 40 + 7);
    WriteBytes(made.known, EncodeBmp24(*pixels));
    return made;
  }();
  return paths;
}

void CheckShape(const TGraphic& graphic) {
  const auto image = graphic.Image();
  if (image == nullptr) Fail("null image", graphic.KindName());
  if (image->width != graphic.Width() || image->height != graphic.Height()) Fail("size mismatch", "");
  if (image->width < 0 || image->height < 0 || image->width > kMaxPictureSide || image->height > kMaxPictureSide) {
    Fail("impossible size", std::to_string(image->width) + " x " + std::to_string(image->height));
  }
  if (image->ByteCount() > 0 && image->data == nullptr) Fail("no pixel data", "");
  const std::size_t area = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
  if (!image->alpha.empty() && image->alpha.size() != area) Fail("alpha plane of the wrong size", "");
}

// What the cutting does with the picture: a bitmap takes it over (icons and metafiles
// refuse with a conversion error), drawing on the copy leaves the source untouched.
void CheckAssign(const TGraphic& graphic) {
  const bool convertible = std::strcmp(graphic.KindName(), "bitmap") == 0 ||
                           std::strcmp(graphic.KindName(), "JPEG image") == 0;
  TBitmap copy;
  try {
    copy.Assign(graphic);
  } catch (const EConvertError& error) {
    if (convertible) Fail("a bitmap refused", error.what());
    if (*error.what() == '\0') Fail("empty conversion message", graphic.KindName());
    return;
  }
  if (!convertible) Fail("assigned without a conversion error", graphic.KindName());
  if (copy.Width() != graphic.Width() || copy.Height() != graphic.Height()) Fail("assign changed the size", "");
  if (copy.Width() == 0 || copy.Height() == 0) return;
  const uint8_t before = graphic.Image()->Row(0)[0];
  copy.Canvas().SetPixel(0, 0, copy.Canvas().Pixel(0, 0) ^ clWhite);
  if (graphic.Image()->Row(0)[0] != before) Fail("drawing on the copy changed the source", "");
}

// Parts of a metafile have the size of what they cover of its frame, with an alpha
// plane; the thumbnail has the size asked for.
void CheckMetafileParts(const TMetafile& metafile) {
  const int32_t w = metafile.Width(), h = metafile.Height();
  const TRect areas[] = {{-8, -8, 24, 24}, {w - 20, h - 13, w + 5, h + 7}, {w / 2, h / 2, w / 2 + 33, h / 2 + 1},
                         {w, 0, w + 10, 10}, {0, 0, w, std::min(h, 3)}};
  for (const TRect& area : areas) {
    const auto part = metafile.ImagePart(area);
    const int32_t width = std::max(0, std::min(area.Right, w) - std::max(area.Left, 0));
    const int32_t height = std::max(0, std::min(area.Bottom, h) - std::max(area.Top, 0));
    if (part->width != width || part->height != height) Fail("metafile part of the wrong size", "");
    if (part->alpha.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
      Fail("metafile part without its alpha plane", "");
    }
  }
  const auto thumbnail = metafile.ImageScaled(std::min(w, 160), std::min(h, 160));
  if (thumbnail->width != std::min(w, 160) || thumbnail->height != std::min(h, 160)) {
    Fail("metafile thumbnail of the wrong size", "");
  }
}

// The writer and the strict reader agree on every picture the loaders produce.
void CheckBmpRoundTrip(const TGraphic& graphic) {
  const auto image = graphic.Image();
  if (image->width == 0 || image->height == 0) return;
  const std::vector<uint8_t> file = EncodeBmp24(*image);
  const auto back = DecodeBmp(file);
  if (back->width != image->width || back->height != image->height ||
      std::memcmp(back->data.get(), image->data.get(), image->ByteCount()) != 0) {
    Fail("BMP round trip changed the picture", "");
  }
}

// The loader against the second decoder, when there is one for the kind.
void CheckAgainstReference(std::span<const uint8_t> file, const TGraphic* graphic, const std::string& refusal) {
  const std::optional<ReferencePicture> reference = ReferenceDecode(FUZZ_EXTENSION, file);
  if (!reference) return;
  if (graphic == nullptr) {
    if (refusal.find("Too many scans") == std::string::npos) Fail("refused a file the reference reads", refusal);
    return;
  }
  const auto image = graphic->Image();
  if (image->width != reference->width || image->height != reference->height) Fail("size differs from reference", "");
  for (std::size_t i = 0; i < reference->rgb.size(); i += 3) {
    const uint8_t* bgr = image->data.get() + i;
    if (bgr[0] != reference->rgb[i + 2] || bgr[1] != reference->rgb[i + 1] || bgr[2] != reference->rgb[i]) {
      Fail("pixel differs from the reference", std::to_string(i / 3));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  if (PromisedPixels(FUZZ_EXTENSION, file) > kMaxFuzzPixels) return -1;
  const Paths& paths = FuzzPaths();
  WriteBytes(paths.input, file);

  TPicture picture;
  picture.LoadFromFile(paths.known);
  const TGraphic* previous = picture.Graphic();
  try {
    picture.LoadFromFile(paths.input);
  } catch (const Exception& error) {
    if (*error.what() == '\0') Fail("empty error message", "");
    if (picture.Graphic() != previous || picture.Width() != 3 || picture.Height() != 2) {
      Fail("the previous picture was lost", error.what());
    }
    CheckAgainstReference(file, nullptr, error.what());
    return 0;
  }
  const TGraphic& graphic = *picture.Graphic();
  if (const auto* metafile = dynamic_cast<const TMetafile*>(&graphic)) {
    CheckMetafileParts(*metafile);
    if (int64_t{metafile->Width()} * metafile->Height() > kMaxFuzzPixels) {
      TBitmap surface;  // drawn across its top left corner only
      surface.SetSize(37, 23);
      surface.Canvas().Draw(-5, -7, graphic);
      CheckAssign(graphic);
      return 0;
    }
  }
  CheckShape(graphic);
  CheckAgainstReference(file, &graphic, "");

  TBitmap surface;  // the first draw, partly outside the surface on every side
  surface.SetSize(37, 23);
  surface.Canvas().Draw(-5, -7, graphic);
  surface.Canvas().Draw(30, 20, graphic);
  CheckAssign(graphic);
  CheckBmpRoundTrip(graphic);
  return 0;
}
