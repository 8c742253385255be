#include "platform/formats/gif/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/size_text.h"
#include "platform/formats/whole_picture_rows.h"
#include "platform/memory/large_block.h"
#include "platform/system/file_reader.h"
#include "platform/system/files.h"

namespace mosaic {

namespace {

[[noreturn]] void FailGif(const std::string& reason) { throw EInvalidGraphic("Cannot decode GIF: " + reason); }

// giflib's words, but for a read that ran out of bytes: its "Failed to read from given
// file" would blame the file system for a file that is only cut short.
std::string ErrorText(int code) {
  if (code == D_GIF_ERR_READ_FAILED || code == D_GIF_ERR_EOF_TOO_SOON) return "the file is truncated";
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "error " + std::to_string(code);
}

// The file's bytes, handed to giflib as it asks for them.
struct MemoryInput {
  std::span<const uint8_t> bytes;
  std::size_t offset = 0;
};

int ReadInput(GifFileType* gif, GifByteType* into, int length) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  const std::size_t count = std::min(static_cast<std::size_t>(std::max(length, 0)), input->bytes.size() - input->offset);
  std::memcpy(into, input->bytes.data() + input->offset, count);
  input->offset += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Each LZW code is at least 2 bits (a code size of 1 bit a pixel, plus one) and stands
// for at most 4096 pixels (the longest string of a table of 4096 codes), so a frame of
// more pixels than that allows from the bytes left is refused before it is decoded (a
// few hundred bytes that claim a frame of 65535 × 65535 would otherwise be decoded
// pixel by pixel until the data runs out).
constexpr int64_t kMostPixelsPerByte = 8 * 4096 / 2;

// The first frame's description and what the records before it say.
struct FirstFrame {
  int32_t left = 0, top = 0, width = 0, height = 0;  // the frame's rectangle on the screen
  bool interlaced = false;
  const ColorMapObject* colours = nullptr;
  int transparent = NO_TRANSPARENT_COLOR;
};

// The visible part of the frame on the screen.
struct Visible {
  int32_t left, top, right, bottom;
};

class GifRows : public WholePictureRows {
 public:
  struct Parts {
    FileContents file;
    std::unique_ptr<MemoryInput> input;
    GifHandle gif;
    FirstFrame frame;
    PixelLayout layout;
    int fill = 0;  // the index of the pixels no frame pixel covers (for a palette picture)
  };

  explicit GifRows(Parts parts)
      : WholePictureRows("GIF", parts.gif->SWidth, parts.gif->SHeight, parts.layout, HeldBytesOf(parts)),
        parts_(std::move(parts)) {}

 private:
  static int64_t HeldBytesOf(const Parts& parts) {
    return int64_t{parts.gif->SWidth} * parts.gif->SHeight * static_cast<int64_t>(parts.layout.BytesPerPixel()) +
           static_cast<int64_t>(parts.file.size) + parts.frame.width;
  }

  Visible VisibleRect() const {
    const FirstFrame& f = parts_.frame;
    return {std::min(f.left, Width()), std::min(f.top, Height()), std::min(f.left + f.width, Width()),
            std::min(f.top + f.height, Height())};
  }

  DecodedRows Decode() override {
    const std::size_t pixel_bytes = Layout().BytesPerPixel();
    const std::size_t stride = static_cast<std::size_t>(Width()) * pixel_bytes;
    const std::size_t bytes = stride * static_cast<std::size_t>(Height());
    // A palette screen is filled with its fill index (a shared block that costs nothing
    // until written); an RGBA one is zeroed, transparent black.
    canvas_ = pixel_bytes == 1 ? AllocateFilledBlock(bytes, static_cast<uint8_t>(parts_.fill))
                               : AllocateLargeBlock(bytes, true);
    if (canvas_ == nullptr) FailGif("out of memory");
    // A frame of no pixels leaves the screen as it is.
    if (parts_.frame.width > 0 && parts_.frame.height > 0) DecodeFrame(stride);
    return {canvas_.get(), stride};
  }

  void DecodeFrame(std::size_t stride) {
    const FirstFrame& f = parts_.frame;
    const Visible visible = VisibleRect();
    std::vector<GifPixelType> line(static_cast<std::size_t>(f.width));
    static constexpr std::array<int32_t, 4> kPassStart = {0, 4, 2, 1};
    static constexpr std::array<int32_t, 4> kPassStep = {8, 8, 4, 2};
    const int passes = f.interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int32_t start = f.interlaced ? kPassStart[pass] : 0;
      const int32_t step = f.interlaced ? kPassStep[pass] : 1;
      for (int32_t y = start; y < f.height; y += step) {
        // Rows below the screen are never shown: a frame in one pass stops there.
        if (!f.interlaced && f.top + y >= visible.bottom) return;
        if (DGifGetLine(parts_.gif.get(), line.data(), f.width) != GIF_OK) FailGif(ErrorText(parts_.gif->Error));
        CheckIndices(line);
        if (f.top + y < visible.bottom) PutRow(line, f.top + y, visible, stride);
      }
    }
  }

  void CheckIndices(const std::vector<GifPixelType>& line) const {
    const int count = parts_.frame.colours->ColorCount;
    for (const GifPixelType index : line) {
      if (index >= count) {
        FailGif("pixel index " + std::to_string(index) + " is past the " + std::to_string(count) +
                " colours of its colour table");
      }
    }
  }

  // The frame's pixels of one row inside the screen, transparent ones left as the
  // screen shows them.
  void PutRow(const std::vector<GifPixelType>& line, int32_t y, const Visible& visible, std::size_t stride) {
    const FirstFrame& f = parts_.frame;
    uint8_t* row = canvas_.get() + stride * static_cast<std::size_t>(y);
    const bool palette = Layout().channels == PixelChannels::kPalette;
    for (int32_t x = visible.left; x < visible.right; ++x) {
      const GifPixelType index = line[static_cast<std::size_t>(x - f.left)];
      if (palette) {
        row[x] = index;
      } else if (index != f.transparent) {
        const GifColorType& colour = f.colours->Colors[index];
        uint8_t* pixel = row + static_cast<std::size_t>(x) * 4;
        pixel[0] = colour.Red;
        pixel[1] = colour.Green;
        pixel[2] = colour.Blue;
        pixel[3] = 255;
      }
    }
  }

  Parts parts_;
  LargeBlock canvas_;
};

// Reads the records before the first frame, keeping the transparency its graphic
// control extension names, and the frame's description.
FirstFrame ReadFirstFrame(GifFileType* gif, const MemoryInput& input) {
  FirstFrame frame;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) FailGif(ErrorText(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) FailGif("the file holds no frame");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) FailGif(ErrorText(gif->Error));
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) frame.transparent = control.TransparentColor;
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) FailGif(ErrorText(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) FailGif(ErrorText(gif->Error));
    const GifImageDesc& desc = gif->Image;
    frame = {desc.Left, desc.Top, desc.Width, desc.Height, desc.Interlace, desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap,
             frame.transparent};
    if (frame.colours == nullptr || frame.colours->ColorCount <= 0) FailGif("the first frame has no colour table");
    const int64_t left = static_cast<int64_t>(input.bytes.size() - input.offset);
    if (int64_t{frame.width} * frame.height > left * kMostPixelsPerByte) {
      FailGif("the file is too short for its frame of " + PictureSizeText(frame.width, frame.height));
    }
    return frame;
  }
}

bool Covered(const FirstFrame& f, int32_t width, int32_t height) {
  return f.left == 0 && f.top == 0 && f.width >= width && f.height >= height;
}

// The frame's colour table, its transparent index at alpha 0; one more transparent
// entry for the screen around a frame that does not cover it when the frame has no
// transparent index of its own. `fill` is the index of those pixels.
PixelLayout LayoutOf(const FirstFrame& frame, int32_t width, int32_t height, int& fill) {
  const int count = frame.colours->ColorCount;
  const bool transparent = frame.transparent >= 0 && frame.transparent < count;
  const bool around = !Covered(frame, width, height);
  if (around && !transparent && count >= 256) return {PixelChannels::kRgba, 8, {}};
  auto palette = std::make_shared<Palette>();
  for (int i = 0; i < count; ++i) {
    const GifColorType& colour = frame.colours->Colors[i];
    palette->push_back({colour.Red, colour.Green, colour.Blue, static_cast<uint8_t>(i == frame.transparent ? 0 : 255)});
  }
  fill = transparent ? frame.transparent : 0;
  if (around && !transparent) {
    fill = count;
    palette->push_back({0, 0, 0, 0});
  }
  return {PixelChannels::kPalette, 8, std::move(palette)};
}

}  // namespace

bool SniffGif(std::span<const uint8_t> head) {
  return head.size() >= 6 && (std::memcmp(head.data(), "GIF87a", 6) == 0 || std::memcmp(head.data(), "GIF89a", 6) == 0);
}

std::unique_ptr<RowSource> OpenGifRows(std::unique_ptr<FileReader> file) {
  GifRows::Parts parts;
  parts.file = file->TakeWhole();
  parts.input = std::make_unique<MemoryInput>(MemoryInput{parts.file.Bytes(), 0});
  int error = 0;
  parts.gif.reset(DGifOpen(parts.input.get(), ReadInput, &error));
  if (parts.gif == nullptr) FailGif(ErrorText(error));
  parts.frame = ReadFirstFrame(parts.gif.get(), *parts.input);
  parts.layout = LayoutOf(parts.frame, parts.gif->SWidth, parts.gif->SHeight, parts.fill);
  return std::make_unique<GifRows>(std::move(parts));
}

}  // namespace mosaic
