// Fuzzes the acceptance, the cutting and the preview composite on small pictures and
// fuzzed grid texts, through the stand-in windows and an application object whose
// clock jumps, so the pause costs nothing. The input also chooses an event to fire
// during one of the pauses (closing the result window, a new acceptance, the end of
// the application, another picture opened in the main window), the re-entrance the
// real event pump allows.
//
// Input: kind, width, height, event, pause number, then up to four grid texts each
// ended by a line feed (columns and rows of the first and of a second acceptance),
// then the bytes the pixels are made of.
//
// After an acceptance without an event, or with another picture opened during it (the
// cutting goes on with the picture it began with), the outcome is checked against the
// rules: the message or the mosaic, the grid, every fragment's pixels against its tile of the
// picture, the preview's size and layout, and no temporary file left behind.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/texts.h"
#include "platform/base/errors.h"
#include "platform/base/integer_text.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/jpeg_image.h"
#include "support/mosaic_rig.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

using namespace mosaic;

namespace {

// Keeps every run quick: no picture side above this, no grid above this many cells.
constexpr int kMaxSide = 40;
constexpr int64_t kMaxCells = 4096;

enum class Kind { kBitmap, kJpeg, kUnconvertible, kNone };
enum class Event { kNone, kClose, kAcceptAgain, kTerminate, kAcceptOther, kOpenOther };

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "mosaic fuzzer: %s\n", what.c_str());
  std::abort();
}

struct Input {
  Kind kind = Kind::kNone;
  int width = 0;
  int height = 0;
  Event event = Event::kNone;
  int pause = 0;
  std::vector<std::string> texts;
  std::vector<uint8_t> colours;
};

std::optional<Input> Parse(const uint8_t* data, size_t size) {
  if (size < 5) return std::nullopt;
  Input in;
  in.kind = static_cast<Kind>(data[0] % 4);
  in.width = data[1] % (kMaxSide + 1);
  in.height = data[2] % (kMaxSide + 1);
  in.event = static_cast<Event>(data[3] % 6);
  in.pause = data[4];
  size_t at = 5;
  while (in.texts.size() < 4) {
    const void* end = std::memchr(data + at, '\n', size - at);
    if (end == nullptr) break;
    const size_t length = static_cast<const uint8_t*>(end) - (data + at);
    if (length > 20) return std::nullopt;
    in.texts.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length + 1;
  }
  if (in.texts.size() < 2) return std::nullopt;
  in.colours.assign(data + at, data + size);
  return in;
}

std::optional<int32_t> Parsed(const std::string& text) {
  try {
    return StrToInt(text);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

// Grids of more cells than kMaxCells would only make the run slow.
bool GridTooLarge(const std::string& columns, const std::string& rows) {
  const auto c = Parsed(columns);
  const auto r = Parsed(rows);
  return c && r && std::llabs(int64_t{*c} * *r) > kMaxCells;
}

std::shared_ptr<PixelBuffer> MakePixels(const Input& in) {
  auto pixels = PixelBuffer::Allocate(in.width, in.height);
  for (size_t i = 0; i < pixels->ByteCount(); ++i) {
    pixels->data[i] = in.colours.empty() ? static_cast<uint8_t>(i * 31) : in.colours[i % in.colours.size()];
  }
  return pixels;
}

std::unique_ptr<TGraphic> MakeGraphic(const Input& in, const std::shared_ptr<PixelBuffer>& pixels) {
  if (in.kind == Kind::kJpeg) return std::make_unique<TJPEGImage>(pixels);
  if (in.kind == Kind::kUnconvertible) return std::make_unique<UnconvertibleGraphic>(in.width, in.height);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(in.width, in.height);
  if (pixels->ByteCount() > 0) std::memcpy(bitmap->MutablePixels().data.get(), pixels->data.get(), pixels->ByteCount());
  return bitmap;
}

TColor SourcePixel(const PixelBuffer& pixels, int32_t x, int32_t y) {
  const uint8_t* p = pixels.Row(y) + 3 * static_cast<size_t>(x);
  return RGB(p[2], p[1], p[0]);
}

// The cut fragments and the preview, for an accepted grid on a convertible picture.
void CheckMosaic(const MosaicRig& rig, FragmentList& list, const PixelBuffer& source, int32_t columns,
                 int32_t rows) {
  const int32_t tile_width = source.width / columns;
  const int32_t tile_height = source.height / rows;
  if (list.TileWidth != tile_width || list.TileHeight != tile_height) Fail("wrong tile size");
  if (list.Fragments.size() != static_cast<size_t>(columns) * static_cast<size_t>(rows)) Fail("wrong list length");
  if (list.CutCount != columns * rows) Fail("not every fragment was cut");
  for (int32_t k = 0; k < columns * rows; ++k) {
    const TBitmap& fragment = *list.Fragments[static_cast<size_t>(k)];
    if (fragment.Width() != tile_width || fragment.Height() != tile_height) Fail("fragment of the wrong size");
    const int32_t left = k % columns * tile_width;
    const int32_t top = k / columns * tile_height;
    for (int32_t y = 0; y < tile_height; ++y) {
      for (int32_t x = 0; x < tile_width; ++x) {
        if (PixelAt(fragment, x, y) != SourcePixel(source, left + x, top + y)) {
          Fail("fragment " + std::to_string(k) + " differs from its tile at " + std::to_string(x) + ", " +
               std::to_string(y));
        }
      }
    }
  }
  const TGraphic* preview = rig.result.Preview().Graphic();
  if (preview == nullptr) Fail("no preview");
  if (preview->Width() != source.width + columns - 1 || preview->Height() != source.height + rows - 1) {
    Fail("preview of the wrong size");
  }
  for (int32_t y = 0; y < preview->Height(); ++y) {
    for (int32_t x = 0; x < preview->Width(); ++x) {
      const bool gap = x % (tile_width + 1) == tile_width || y % (tile_height + 1) == tile_height;
      const TColor colour = PixelAt(*preview, x, y);
      if (gap) {
        if (colour != clWhite && colour != clBlack) Fail("a gap pixel is neither white nor black");
      } else if (colour != SourcePixel(source, x / (tile_width + 1) * tile_width + x % (tile_width + 1),
                                       y / (tile_height + 1) * tile_height + y % (tile_height + 1))) {
        Fail("preview pixel " + std::to_string(x) + ", " + std::to_string(y) + " differs from the picture");
      }
    }
  }
}

// One acceptance, checked against the rules when no event interfered.
void AcceptAndCheck(MosaicRig& rig, const Input& in, const PixelBuffer& source, const std::string& columns,
                    const std::string& rows, bool checked) {
  const MosaicState before = rig.state;
  const int runs_before = rig.result.ShowHandlerRuns();
  const size_t errors_before = rig.result.ShowErrors().size();
  try {
    rig.Accept(columns, rows);
  } catch (const Exception& error) {
    if (*error.what() == '\0') Fail("empty error message");
    if (rig.state.GridColumns != before.GridColumns || rig.state.GridRows != before.GridRows ||
        rig.state.FragmentCount != before.FragmentCount) {
      Fail("a failed acceptance changed the grid");
    }
    if (checked && rig.result.ShowHandlerRuns() != runs_before) Fail("a failed acceptance showed the window");
    return;
  }
  if (!checked) return;
  if (!rig.result.Visible()) Fail("the result window is not shown");
  if (in.kind == Kind::kNone) {
    if (rig.state.MessageMode != 1 || rig.state.MessageIcon != 0) Fail("no picture: wrong message");
    return;
  }
  if (columns.empty() || rows.empty() || columns == "1" || rows == "1") {
    if (rig.state.MessageMode != 1 || rig.state.MessageIcon != 1) Fail("no grid: wrong message");
    return;
  }
  if (rig.state.MessageIcon != 2) Fail("face 2 expected");
  if (rig.state.MessageMode == 1) {
    if (rig.result.MessageText() != kNotDivisibleMessage) Fail("third message expected");
    if (rig.state.GridColumns != before.GridColumns || rig.state.FragmentCount != before.FragmentCount) {
      Fail("a refused grid changed the grid");
    }
    const auto c = Parsed(columns);
    const auto r = Parsed(rows);
    // A grid of more columns than pixels (tiles of no pixel) may be refused too.
    if (c && r && *c > 0 && *r > 0 && *c <= in.width && *r <= in.height && in.width % *c == 0 &&
        in.height % *r == 0) {
      Fail("a dividing grid was refused");
    }
    return;
  }
  const int32_t c = StrToInt(columns);
  const int32_t r = StrToInt(rows);
  if (c <= 0 || r <= 0) Fail("a grid below 1 opened the mosaic");
  if (in.width % c != 0 || in.height % r != 0) Fail("a grid that does not divide opened the mosaic");
  if (rig.state.GridColumns != c || rig.state.GridRows != r || rig.state.FragmentCount != c * r) Fail("wrong grid");
  if (in.kind == Kind::kUnconvertible) {
    if (rig.result.ShowErrors().size() != errors_before + 1) Fail("no conversion error for an icon");
    if (rig.result.Fragments().CutCount != 0) Fail("fragments cut from an icon");
    return;
  }
  if (rig.result.ShowErrors().size() != errors_before) Fail("show error: " + rig.result.ShowErrors().back());
  CheckMosaic(rig, rig.result.Fragments(), source, c, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<Input> parsed = Parse(data, size);
  if (!parsed) return -1;
  const Input& in = *parsed;
  for (size_t i = 0; i + 1 < in.texts.size(); i += 2) {
    if (GridTooLarge(in.texts[i], in.texts[i + 1])) return -1;
  }

  static const TempFolder exe_folder;  // the executable's folder: nothing is exported here
  const ScopedTmpDir tmp;              // the preview's temporary files go here, checked below
  const std::shared_ptr<PixelBuffer> pixels = MakePixels(in);
  {
    MosaicRig rig(exe_folder.Path() + "/mosaic");
    if (in.kind != Kind::kNone) rig.Open(MakeGraphic(in, pixels));

    int pauses = 0;
    bool fired = false;
    const std::string& other_columns = in.texts.size() >= 4 ? in.texts[2] : in.texts[0];
    const std::string& other_rows = in.texts.size() >= 4 ? in.texts[3] : in.texts[1];
    if (in.event != Event::kNone) {
      rig.app.SetEventHook([&] {
        if (fired || pauses++ != in.pause) return;
        fired = true;
        switch (in.event) {
          case Event::kClose: rig.result.Close(); break;
          case Event::kTerminate: rig.app.SetTerminated(true); break;
          case Event::kAcceptAgain: AcceptAndCheck(rig, in, *pixels, in.texts[0], in.texts[1], false); break;
          case Event::kAcceptOther: AcceptAndCheck(rig, in, *pixels, other_columns, other_rows, false); break;
          case Event::kOpenOther: {
            auto other = std::make_unique<TBitmap>();  // of another size, black
            other->SetSize(in.height + 1, in.width + 1);
            rig.Open(std::move(other));
            break;
          }
          case Event::kNone: break;
        }
      });
    }
    // Another picture opened during the cutting leaves the cutting as it would be; the
    // next acceptance then cuts that one, which the checks do not know.
    const bool unchanged = in.event == Event::kNone || in.event == Event::kOpenOther;
    AcceptAndCheck(rig, in, *pixels, in.texts[0], in.texts[1], unchanged);
    if (in.texts.size() >= 4 && !rig.app.Terminated()) {
      AcceptAndCheck(rig, in, *pixels, in.texts[2], in.texts[3], !fired && unchanged);
    }
    rig.result.Close();
    if (!rig.result.Fragments().Fragments.empty()) Fail("closing left fragments in the list");
  }
  if (!tmp.Folder().Entries().empty()) Fail("a temporary file was left: " + tmp.Folder().Entries().front());
  return 0;
}
