#include "platform/formats/jpeg/jpeg_turn.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/formats/exif/exif_orientation.h"
#include "platform/formats/jpeg/jpeg_crop.h"
#include "platform/formats/jpeg/jpeg_exif.h"
#include "platform/formats/jpeg/turbojpeg_transform.h"
#include "platform/memory/available_memory.h"

namespace mosaic {

namespace {

constexpr const char* kRefusal = "Cannot turn the JPEG picture upright without loss: ";

[[noreturn]] void Refuse(const std::string& reason) { throw EInvalidGraphic(kRefusal + reason); }

// The transform that makes a picture stored in an orientation upright, what it is
// called in a message, and which sides it reverses (a side it reverses must be whole
// blocks for the transform to keep every pixel).
struct Turn {
  TJXOP op;
  const char* words;
  bool reverses_width;
  bool reverses_height;
};

Turn TurnOf(int orientation) {
  switch (orientation) {
    case 2: return {TJXOP_HFLIP, "mirror it left to right", true, false};
    case 3: return {TJXOP_ROT180, "turn it half round", true, true};
    case 4: return {TJXOP_VFLIP, "mirror it top to bottom", false, true};
    case 5: return {TJXOP_TRANSPOSE, "transpose it", false, false};
    case 6: return {TJXOP_ROT90, "turn it a quarter clockwise", false, true};
    case 7: return {TJXOP_TRANSVERSE, "transverse it", true, true};
    case 8: return {TJXOP_ROT270, "turn it a quarter anticlockwise", true, false};
    default: return {TJXOP_NONE, "leave it", false, false};
  }
}

void CheckWholeBlocks(const Turn& turn, const JpegLayout& layout) {
  const auto refuse = [&](const char* side, int32_t length, int32_t block) {
    Refuse("to " + std::string(turn.words) + ", its " + side + " of " + std::to_string(length) +
           " pixels must be whole blocks of " + std::to_string(block) +
           " pixels (the picture's sampling), or its edge would be lost; cut it as stored (without "
           "--auto-orient) or into fragments of another --format");
  };
  if (turn.reverses_width && layout.width % layout.block_width != 0) refuse("width", layout.width, layout.block_width);
  if (turn.reverses_height && layout.height % layout.block_height != 0) {
    refuse("height", layout.height, layout.block_height);
  }
}

struct TurboJpegBuffer {
  unsigned char* data = nullptr;
  ~TurboJpegBuffer() { tjFree(data); }
};

}  // namespace

FileContents TurnJpegUpright(std::span<const uint8_t> file, int orientation) {
  const Turn turn = TurnOf(orientation);
  JpegLayout layout;
  try {
    layout = ReadJpegLayout(file);
  } catch (const EInvalidGraphic& e) {
    Refuse(e.what());
  }
  CheckWholeBlocks(turn, layout);
  // The transform holds the picture's coefficients and their turned copy, and codes
  // them into a new file about as large as this one, which is then copied once.
  CheckMemoryFits(2 * layout.coefficient_bytes + 2 * static_cast<int64_t>(file.size()),
                  "to turn a picture of " + PictureSizeText(layout.width, layout.height) + " upright");

  bool out_of_range = false;
  tjtransform transform{};
  transform.op = turn.op;
  transform.options = TJXOPT_PERFECT;
  transform.data = &out_of_range;
  transform.customFilter = RefuseCoefficientsOutOfRange;
  TransformHandle transformer;
  if (transformer.handle == nullptr) Refuse("cannot start the JPEG transform: " + TransformMessage(tjGetErrorStr2(nullptr)));
  TurboJpegBuffer turned;
  unsigned long size = 0;
  // A warning means damaged data that libjpeg would patch over; a lossless turn takes
  // none of it.
  const int failed = tjTransform(transformer.handle, file.data(), static_cast<unsigned long>(file.size()), 1,
                                 &turned.data, &size, &transform, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS);
  if (out_of_range) Refuse(kCoefficientOutOfRange);
  if (failed != 0) Refuse(TransformMessage(tjGetErrorStr2(transformer.handle)));

  FileContents upright{AllocateLargeBlock(size, false), size};
  if (!upright.block) {
    throw EOutOfResources("Not enough memory to turn a picture of " + PictureSizeText(layout.width, layout.height) +
                          " upright");
  }
  std::memcpy(upright.block.get(), turned.data, size);
  MarkExifUpright(JpegExifBlock(std::span<uint8_t>(upright.block.get(), size)));
  return upright;
}

}  // namespace mosaic
