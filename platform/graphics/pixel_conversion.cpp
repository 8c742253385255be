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

// Every palette index as its entry, laid on the background; an index the palette has
// no entry for (which the readers refuse) is opaque black.
std::array<Bgr, 256> PaletteTable(const PixelLayout& from, const Bgr& background) {
  std::array<Bgr, 256> table{};
  if (!from.palette) return table;
  for (std::size_t i = 0; i < from.palette->size() && i < table.size(); ++i) {
    const PaletteEntry& entry = (*from.palette)[i];
    table[i] = {Over8(entry.blue, entry.alpha, background[0]), Over8(entry.green, entry.alpha, background[1]),
                Over8(entry.red, entry.alpha, background[2])};
  }
  return table;
}

// Where a pixel's samples are, for the output's blue, green and red, and its alpha.
struct SampleMap {
  std::array<int, 3> colour{};
  int alpha = -1;
};

SampleMap SamplesOf(PixelChannels channels) {
  SampleMap map;
  for (int k = 0; k < 3; ++k) map.colour[static_cast<std::size_t>(k)] = ColourSample(channels, k);
  map.alpha = AlphaSample(channels);
  return map;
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
    if (from.channels == PixelChannels::kPalette) {
      const std::array<Bgr, 256> table = PaletteTable(from, back);
      EveryPixel(width, backward, [&](std::size_t i) { std::memcpy(into + i * 3, table[source[i]].data(), 3); });
      return;
    }
    const SampleMap map = SamplesOf(from.channels);
    const auto b = static_cast<std::size_t>(map.colour[0]);
    const auto g = static_cast<std::size_t>(map.colour[1]);
    const auto r = static_cast<std::size_t>(map.colour[2]);
    const auto a = static_cast<std::size_t>(map.alpha);
    if (from.bits == 16) {
      EveryPixel(width, backward, [&](std::size_t i) {
        const uint8_t* pixel = source + i * in_bytes;
        Bgr out{};
        if (map.alpha >= 0) {
          const uint16_t alpha = Sample16(pixel, static_cast<int>(a));
          out = {Over16To8(Sample16(pixel, static_cast<int>(b)), alpha, back[0]),
                 Over16To8(Sample16(pixel, static_cast<int>(g)), alpha, back[1]),
                 Over16To8(Sample16(pixel, static_cast<int>(r)), alpha, back[2])};
        } else {
          out = {Scale16To8(Sample16(pixel, static_cast<int>(b))), Scale16To8(Sample16(pixel, static_cast<int>(g))),
                 Scale16To8(Sample16(pixel, static_cast<int>(r)))};
        }
        std::memcpy(into + i * 3, out.data(), 3);
      });
      return;
    }
    if (map.alpha >= 0) {
      EveryPixel(width, backward, [&](std::size_t i) {
        const uint8_t* pixel = source + i * in_bytes;
        const Bgr out{Over8(pixel[b], pixel[a], back[0]), Over8(pixel[g], pixel[a], back[1]),
                      Over8(pixel[r], pixel[a], back[2])};
        std::memcpy(into + i * 3, out.data(), 3);
      });
      return;
    }
    EveryPixel(width, backward, [&](std::size_t i) {
      const uint8_t* pixel = source + i * in_bytes;
      const Bgr out{pixel[b], pixel[g], pixel[r]};
      std::memcpy(into + i * 3, out.data(), 3);
    });
    return;
  }
  // The 8-bit layout of the same channels: each 16-bit sample rounded, in order (sample
  // j is read at 2j before j is written).
  const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(from.SampleCount());
  for (std::size_t j = 0; j < samples; ++j) into[j] = Scale16To8(Sample16(source, static_cast<int>(j)));
}

}  // namespace mosaic
