// Fuzzes the drawing surface: a fuzzed sequence of fills, copies (equal size, scaled,
// a bitmap onto itself), draws, axis-aligned solid and dotted lines and resizes on two
// small bitmaps, with coordinates anywhere in 32 bits. After every operation both
// bitmaps must equal a plain pixel-by-pixel model of what the operation means; the
// sanitizers watch for any access outside the pictures and any overflow.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"

using namespace mosaic;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "canvas fuzzer: %s\n", what.c_str());
  std::abort();
}

// What a bitmap should hold: colours row by row.
struct Model {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<TColor> pixels;
  TColor At(int64_t x, int64_t y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  void Set(int64_t x, int64_t y, TColor c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<std::size_t>(y * width + x)] = c;
  }
  bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Mostly small coordinates around the pictures, sometimes the ends of the range.
  int32_t Coordinate() {
    const uint8_t kind = Byte();
    if (kind < 200) return static_cast<int32_t>(kind % 48) - 8;
    if (kind < 230) {
      int32_t value = 0;
      for (int i = 0; i < 4; ++i) value = static_cast<int32_t>(static_cast<uint32_t>(value) << 8 | Byte());
      return value;
    }
    const int32_t ends[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min() + 1, std::numeric_limits<int32_t>::max() - 1};
    return ends[kind % 4];
  }
  TRect Rect() { return {Coordinate(), Coordinate(), Coordinate(), Coordinate()}; }
  TColor Colour() { return RGB(Byte(), Byte(), Byte()); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

Model ModelOf(const TBitmap& bitmap) {
  Model m{bitmap.Width(), bitmap.Height(), {}};
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    for (int32_t x = 0; x < bitmap.Width(); ++x) m.pixels.push_back(bitmap.Canvas().Pixel(x, y));
  }
  return m;
}

void Compare(const TBitmap& bitmap, const Model& model, const char* name, int step) {
  if (bitmap.Width() != model.width || bitmap.Height() != model.height) Fail(std::string(name) + ": size differs");
  const auto image = bitmap.Image();
  for (int64_t y = 0; y < model.height; ++y) {
    for (int64_t x = 0; x < model.width; ++x) {
      const uint8_t* p = image->Row(static_cast<int32_t>(y)) + 3 * x;
      if (RGB(p[2], p[1], p[0]) != model.At(x, y)) {
        Fail(std::string(name) + " differs from the model at " + std::to_string(x) + "," + std::to_string(y) +
             " after step " + std::to_string(step));
      }
    }
  }
}

void ModelFill(Model& m, const TRect& r, TColor colour) {
  for (int64_t y = std::max<int64_t>(r.Top, 0); y < std::min<int64_t>(r.Bottom, m.height); ++y) {
    for (int64_t x = std::max<int64_t>(r.Left, 0); x < std::min<int64_t>(r.Right, m.width); ++x) m.Set(x, y, colour);
  }
}

// Destination pixel d of a copy takes source pixel sl + floor((2 (d - dl) + 1) sw / (2 dw)):
// the source pixel under the destination pixel's centre; equal sizes give s = d - dl + sl.
// Source pixels outside the source leave the destination as it was. The source is read
// as it was before the copy, also when it is the destination.
void ModelCopy(Model& dest, const TRect& d, const Model& source, const TRect& s) {
  const int64_t dw = int64_t{d.Right} - d.Left, dh = int64_t{d.Bottom} - d.Top;
  const int64_t sw = int64_t{s.Right} - s.Left, sh = int64_t{s.Bottom} - s.Top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const Model before = source;
  for (int64_t y = std::max<int64_t>(d.Top, 0); y < std::min<int64_t>(d.Bottom, dest.height); ++y) {
    const int64_t sy = s.Top + static_cast<int64_t>((__int128{2} * (y - d.Top) + 1) * sh / (__int128{2} * dh));
    for (int64_t x = std::max<int64_t>(d.Left, 0); x < std::min<int64_t>(d.Right, dest.width); ++x) {
      const int64_t sx = s.Left + static_cast<int64_t>((__int128{2} * (x - d.Left) + 1) * sw / (__int128{2} * dw));
      if (before.Inside(sx, sy)) dest.Set(x, y, before.At(sx, sy));
    }
  }
}

void ModelDraw(Model& dest, int64_t left, int64_t top, const Model& source) {
  const Model before = source;
  for (int64_t y = 0; y < before.height; ++y) {
    for (int64_t x = 0; x < before.width; ++x) dest.Set(left + x, top + y, before.At(x, y));
  }
}

// A horizontal or vertical line from `from` up to, not including, `to`; dotted lines
// alternate the pen colour and white, counted from the start.
void ModelLine(Model& m, TPoint from, TPoint to, TColor colour, bool dotted) {
  const int64_t dx = (to.X > from.X) - (to.X < from.X), dy = (to.Y > from.Y) - (to.Y < from.Y);
  const int64_t length = std::max(std::llabs(int64_t{to.X} - from.X), std::llabs(int64_t{to.Y} - from.Y));
  // Only the steps that land inside the picture: at most its side.
  int64_t first = 0, last = length;
  const auto limit = [&](int64_t start, int64_t step, int64_t size) {
    if (step == 0) {
      if (start < 0 || start >= size) last = -1;
      return;
    }
    const int64_t a = step > 0 ? -start : start - (size - 1);
    const int64_t b = step > 0 ? size - 1 - start : start;
    first = std::max(first, a);
    last = std::min(last, b + 1);
  };
  limit(from.X, dx, m.width);
  limit(from.Y, dy, m.height);
  for (int64_t i = std::max<int64_t>(first, 0); i < last; ++i) {
    m.Set(from.X + i * dx, from.Y + i * dy, dotted && i % 2 == 1 ? clWhite : colour);
  }
}

void ModelResize(Model& m, int64_t width, int64_t height) {
  Model resized{width, height, std::vector<TColor>(static_cast<std::size_t>(width * height), clBlack)};
  for (int64_t y = 0; y < std::min(height, m.height); ++y) {
    for (int64_t x = 0; x < std::min(width, m.width); ++x) resized.Set(x, y, m.At(x, y));
  }
  m = resized;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  TBitmap bitmaps[2];
  Model models[2];
  for (int k = 0; k < 2; ++k) {
    bitmaps[k].SetSize(in.Byte() % 33, in.Byte() % 33);
    for (int32_t y = 0; y < bitmaps[k].Height(); ++y) {
      for (int32_t x = 0; x < bitmaps[k].Width(); ++x) bitmaps[k].Canvas().SetPixel(x, y, RGB(static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 9),
                                                                        static_cast<uint8_t>(k * 99)));
    }
    models[k] = ModelOf(bitmaps[k]);
  }
  for (int step = 0; step < 64 && !in.Empty(); ++step) {
    const uint8_t op = in.Byte();
    const int target = op & 1;
    const int other = (op >> 1) & 1;
    TCanvas& canvas = bitmaps[target].Canvas();
    Model& model = models[target];
    switch ((op >> 2) % 6) {
      case 0: {
        const TRect rect = in.Rect();
        canvas.Brush.Color = in.Colour();
        canvas.FillRect(rect);
        ModelFill(model, rect, canvas.Brush.Color);
        break;
      }
      case 1: {  // equal sizes: an exact copy
        const TRect dest = in.Rect();
        const int32_t sx = in.Coordinate(), sy = in.Coordinate();
        const TRect source{sx, sy, static_cast<int32_t>(sx + static_cast<int64_t>(dest.Right) - dest.Left),
                           static_cast<int32_t>(sy + static_cast<int64_t>(dest.Bottom) - dest.Top)};
        if (int64_t{source.Right} - source.Left != int64_t{dest.Right} - dest.Left ||
            int64_t{source.Bottom} - source.Top != int64_t{dest.Bottom} - dest.Top) {
          break;  // the source would not fit in 32 bits
        }
        canvas.CopyRect(dest, bitmaps[other].Canvas(), source);
        ModelCopy(model, dest, models[other], source);
        break;
      }
      case 2: {  // scaled
        const TRect dest = in.Rect(), source = in.Rect();
        canvas.CopyRect(dest, bitmaps[other].Canvas(), source);
        ModelCopy(model, dest, models[other], source);
        break;
      }
      case 3: {
        const int32_t x = in.Coordinate(), y = in.Coordinate();
        canvas.Draw(x, y, bitmaps[other]);
        ModelDraw(model, x, y, models[other]);
        break;
      }
      case 4: {
        const TPoint from{in.Coordinate(), in.Coordinate()};
        const int32_t end = in.Coordinate();
        const TPoint to = in.Byte() & 1 ? TPoint{end, from.Y} : TPoint{from.X, end};
        canvas.Pen.Style = op & 2 ? TPenStyle::psDot : TPenStyle::psSolid;
        canvas.Pen.Color = in.Colour();
        canvas.MoveTo(from.X, from.Y);
        canvas.LineTo(to.X, to.Y);
        if (canvas.PenPos() != to) Fail("the pen did not move to the end point");
        ModelLine(model, from, to, canvas.Pen.Color, canvas.Pen.Style == TPenStyle::psDot);
        break;
      }
      case 5: {
        const int32_t width = in.Byte() % 33, height = in.Byte() % 33;
        bitmaps[target].SetSize(width, height);
        ModelResize(model, width, height);
        break;
      }
    }
    for (int k = 0; k < 2; ++k) Compare(bitmaps[k], models[k], k == 0 ? "first bitmap" : "second bitmap", step);
  }
  return 0;
}
