// How a row of pixels is laid out in memory: which samples a pixel has, in which order,
// and how many bits each. The windows and the BMP and JPEG paths keep to one layout,
// kBgr8 (3 bytes a pixel, blue, green, red: a BMP file's own order); pictures of the
// other kinds mosaic-cut reads keep theirs, so a fragment holds every channel and the
// depth of its picture. A reader and a writer agree on a picture's layout through this
// type alone.
//
// Samples of 16 bits are held in the machine's own byte order (a reader of a
// big-endian file swaps them); a palette picture holds one 8-bit index a pixel (a
// reader of a 1-, 2- or 4-bit file unpacks them) and names its palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mosaic {

enum class PixelChannels : uint8_t {
  kBgr,        // blue, green, red: the windows' and the BMP files' order
  kGrey,       // one sample a pixel
  kGreyAlpha,  // grey, then alpha
  kRgb,        // red, green, blue
  kRgba,       // red, green, blue, alpha (not premultiplied)
  kPalette,    // one index into PixelLayout::palette, 8 bits
};

// One palette entry; `alpha` is 255 for an opaque entry.
struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// At most 256 entries, shared and never changed once a reader has made it.
using Palette = std::vector<PaletteEntry>;

struct PixelLayout {
  PixelChannels channels = PixelChannels::kBgr;
  uint8_t bits = 8;  // bits a sample: 8 or 16 (a palette index: 8)
  std::shared_ptr<const Palette> palette;  // for kPalette only

  int SampleCount() const {
    switch (channels) {
      case PixelChannels::kGrey:
      case PixelChannels::kPalette:
        return 1;
      case PixelChannels::kGreyAlpha:
        return 2;
      case PixelChannels::kBgr:
      case PixelChannels::kRgb:
        return 3;
      case PixelChannels::kRgba:
        return 4;
    }
    return 3;
  }
  std::size_t BytesPerPixel() const { return static_cast<std::size_t>(SampleCount()) * (bits / 8); }
  bool HasAlpha() const {
    if (channels == PixelChannels::kGreyAlpha || channels == PixelChannels::kRgba) return true;
    if (channels != PixelChannels::kPalette || !palette) return false;
    for (const PaletteEntry& entry : *palette) {
      if (entry.alpha != 255) return true;
    }
    return false;
  }
  bool IsBgr8() const { return channels == PixelChannels::kBgr && bits == 8; }
  friend bool operator==(const PixelLayout& a, const PixelLayout& b) {
    return a.channels == b.channels && a.bits == b.bits &&
           (a.palette == b.palette || (a.palette && b.palette && *a.palette == *b.palette));
  }
};

// The layout of the windows' pictures and of every BMP and JPEG row source.
inline const PixelLayout kBgr8{};

}  // namespace mosaic
