#include "platform/graphics/pixel_conversion.h"

#include <array>
#include <cstring>

namespace mosaic {

namespace {

uint16_t Sample16(const uint8_t* pixel, int index) {
  uint16_t value = 0;
  std::memcpy(&value, pixel + 2 * index, sizeof value);
  return value;
}

// The sample of `channels` that gives output channel `k` of blue, green, red (0, 1, 2).
int ColourSample(PixelChannels channels, int k) {
  switch (channels) {
    case PixelChannels::kBgr:
      return k;
    case PixelChannels::kRgb:
    case PixelChannels::kRgba:
      return 2 - k;
    default:
      return 0;
  }
}

// The alpha sample of `channels`, or -1 for none.
int AlphaSample(PixelChannels channels) {
  if (channels == PixelChannels::kGreyAlpha) return 1;
  if (channels == PixelChannels::kRgba) return 3;
  return -1;
}

using Bgr = std::array<uint8_t, 3>;

// A palette index as its entry, laid on the background; an index the palette has no
// entry for (which the readers refuse) is opaque black.
Bgr PaletteBgr(const PixelLayout& from, uint8_t index, const Bgr& background) {
  if (!from.palette || index >= from.palette->size()) return Bgr{};
  const PaletteEntry& entry = (*from.palette)[index];
  return {Over8(entry.blue, entry.alpha, background[0]), Over8(entry.green, entry.alpha, background[1]),
          Over8(entry.red, entry.alpha, background[2])};
}

Bgr PixelBgr(const PixelLayout& from, const uint8_t* pixel, const Bgr& background) {
  if (from.channels == PixelChannels::kPalette) return PaletteBgr(from, pixel[0], background);
  const int alpha = AlphaSample(from.channels);
  Bgr out{};
  for (int k = 0; k < 3; ++k) {
    const int sample = ColourSample(from.channels, k);
    if (from.bits == 16) {
      uint16_t value = Sample16(pixel, sample);
      if (alpha >= 0) value = Over16(value, Sample16(pixel, alpha), static_cast<uint16_t>(background[k] * 257));
      out[k] = Scale16To8(value);
    } else {
      out[k] = alpha >= 0 ? Over8(pixel[sample], pixel[alpha], background[k]) : pixel[sample];
    }
  }
  return out;
}

// Runs `convert(i)` for every pixel of the row in the order that lets the output
// overwrite the input where they share bytes: forward when an output pixel is no
// larger than an input one (pixel i's output then only covers input pixels up to i),
// backward otherwise (it then only covers input pixels from i on).
template <typename Convert>
void EveryPixel(int32_t width, bool backward, const Convert& convert) {
  if (backward) {
    for (int32_t i = width - 1; i >= 0; --i) convert(static_cast<std::size_t>(i));
  } else {
    for (int32_t i = 0; i < width; ++i) convert(static_cast<std::size_t>(i));
  }
}

}  // namespace

PixelLayout EightBitOf(const PixelLayout& layout) {
  PixelLayout eight = layout;
  eight.bits = 8;
  return eight;
}

bool Converts(const PixelLayout& from, const PixelLayout& to) {
  return to == from || to == EightBitOf(from) || to.IsBgr8();
}

void ConvertRow(const PixelLayout& from, const PixelLayout& to, const uint8_t* source, int32_t width, uint8_t* into,
                TColor background) {
  const std::size_t in_bytes = from.BytesPerPixel();
  const std::size_t out_bytes = to.BytesPerPixel();
  if (to == from) {
    if (source != into) std::memmove(into, source, in_bytes * static_cast<std::size_t>(width));
    return;
  }
  const bool backward = out_bytes > in_bytes;
  if (to.IsBgr8()) {
    const Bgr back{BlueOf(background), GreenOf(background), RedOf(background)};
    EveryPixel(width, backward, [&](std::size_t i) {
      const Bgr pixel = PixelBgr(from, source + i * in_bytes, back);
      std::memcpy(into + i * 3, pixel.data(), 3);
    });
    return;
  }
  // The 8-bit layout of the same channels: each 16-bit sample rounded.
  const int samples = from.SampleCount();
  EveryPixel(width, false, [&](std::size_t i) {
    std::array<uint8_t, 4> pixel{};
    for (int s = 0; s < samples; ++s) pixel[static_cast<std::size_t>(s)] = Scale16To8(Sample16(source + i * in_bytes, s));
    std::memcpy(into + i * out_bytes, pixel.data(), out_bytes);
  });
}

}  // namespace mosaic
