/*
 * Turns rows of file samples into rows of the output layout. TiffSampling describes the file's
 * side and Layout() derives the output side from it, so the conversion paths have to write the
 * depth and channels that Layout() promises. ConvertTiffRow chooses between unpacking samples
 * under 8 bits, copying the row whole, and rebuilding each pixel with code instantiated for 8 or
 * 16 bits. No state is kept from one row to the next, so rows can be converted in any order.
 */
#include "platform/formats/tiff/tiff_samples.h"

#include <algorithm>
#include <cstring>

namespace mosaic {

int TiffSampling::UsedSamples() const {
  const int colour_samples = colour == TiffColour::kRgb ? 3 : colour == TiffColour::kCmyk ? 4 : 1;
  return colour_samples + (alpha == TiffAlpha::kNone ? 0 : 1);
}

PixelLayout TiffSampling::Layout(std::shared_ptr<const Palette> palette) const {
  const bool with_alpha = alpha != TiffAlpha::kNone;
  // Samples under 8 bits also count as 8, because UnpackRow writes one byte for each.
  const uint8_t depth = bits == 16 ? 16 : 8;
  switch (colour) {
    case TiffColour::kGrey:
    case TiffColour::kGreyInverted:
      return {with_alpha ? PixelChannels::kGreyAlpha : PixelChannels::kGrey, depth, nullptr};
    case TiffColour::kPalette:
      return {PixelChannels::kPalette, 8, std::move(palette)};
    case TiffColour::kRgb:
    case TiffColour::kCmyk:
      break;
  }
  return {with_alpha ? PixelChannels::kRgba : PixelChannels::kRgb, depth, nullptr};
}

namespace {

// 1-, 2- or 4-bit samples, first pixel in the high bits of each byte.
void UnpackRow(const TiffSampling& sampling, const uint8_t* in, int32_t width, uint8_t* out) {
  const int bits = sampling.bits;
  const unsigned most = (1u << bits) - 1;
  const bool grey = sampling.colour != TiffColour::kPalette;
  for (int32_t x = 0; x < width; ++x) {
    // With 2 bits a sample, pixel 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4.
    const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bits);
    unsigned value = (in[bit / 8] >> (8 - bits - static_cast<int>(bit % 8))) & most;
    if (sampling.colour == TiffColour::kGreyInverted) value = most - value;
    // Grey is stretched to the full byte, so a 2-bit 2 becomes 2 * 255 / 3 = 170; a palette index
    // must keep its value to find its entry.
    out[x] = static_cast<uint8_t>(grey ? value * 255 / most : value);
  }
}

template <typename Sample>
Sample Scaled(uint32_t a, uint32_t b, uint32_t most) {
  // Rounds to nearest. At 16 bits the largest sum, 65535 * 65535 + 32767, still fits in uint32_t.
  return static_cast<Sample>((a * b + most / 2) / most);
}

// Every pixel through its samples, for files whose samples need more than a copy.
template <typename Sample>
void ConvertSamples(const TiffSampling& sampling, const uint8_t* const* planes, int32_t width, uint8_t* out_bytes) {
  constexpr uint32_t kMost = sizeof(Sample) == 1 ? 255 : 65535;
  const int used = sampling.UsedSamples();
  const int colours = used - (sampling.alpha == TiffAlpha::kNone ? 0 : 1);
  auto* out = reinterpret_cast<Sample*>(out_bytes);
  // The file's sample s of pixel x.
  const auto sample = [&](int32_t x, int s) -> uint32_t {
    // Interleaved pixels lie `samples` apart, not `used`, which skips the extra ones: with 5
    // samples a pixel, sample 1 of pixel 2 is at index 11.
    const Sample* from = sampling.planes
                             ? reinterpret_cast<const Sample*>(planes[s]) + x
                             : reinterpret_cast<const Sample*>(planes[0]) + static_cast<std::size_t>(x) * sampling.samples + s;
    Sample value;
    std::memcpy(&value, from, sizeof value);
    return value;
  };
  for (int32_t x = 0; x < width; ++x) {
    uint32_t colour[3] = {0, 0, 0};
    int out_colours = 3;
    switch (sampling.colour) {
      case TiffColour::kGrey:
      case TiffColour::kPalette:
        colour[0] = sample(x, 0);
        out_colours = 1;
        break;
      case TiffColour::kGreyInverted:
        colour[0] = kMost - sample(x, 0);
        out_colours = 1;
        break;
      case TiffColour::kRgb:
        for (int s = 0; s < 3; ++s) colour[s] = sample(x, s);
        break;
      case TiffColour::kCmyk: {
        // At 8 bits, C = 55 and K = 155 give white = 100 and red = (200 * 100 + 127) / 255 = 78.
        const uint32_t white = kMost - sample(x, 3);
        for (int s = 0; s < 3; ++s) colour[s] = Scaled<Sample>(kMost - sample(x, s), white, kMost);
        break;
      }
    }
    if (sampling.alpha != TiffAlpha::kNone) {
      const uint32_t alpha = sample(x, colours);
      if (sampling.alpha == TiffAlpha::kPremultiplied) {
        for (int s = 0; s < out_colours; ++s) {
          // At 8 bits, colour 64 under alpha 128 becomes (64 * 255 + 64) / 128 = 128. Zero alpha
          // would divide by zero, and a colour larger than its alpha would pass the sample's range
          // without the clamp.
          colour[s] = alpha == 0 ? 0 : std::min(kMost, (colour[s] * kMost + alpha / 2) / alpha);
        }
      }
      for (int s = 0; s < out_colours; ++s) *out++ = static_cast<Sample>(colour[s]);
      *out++ = static_cast<Sample>(alpha);
    } else {
      for (int s = 0; s < out_colours; ++s) *out++ = static_cast<Sample>(colour[s]);
    }
  }
}

}  // namespace

void ConvertTiffRow(const TiffSampling& sampling, const uint8_t* const* planes, int32_t width, uint8_t* out) {
  if (sampling.bits < 8) {
    UnpackRow(sampling, planes[0], width, out);
    return;
  }
  // The copy is right only if file and output pixels match sample for sample; extra samples,
  // planes, inversion, CMYK or premultiplied alpha all need ConvertSamples.
  const bool copied = !sampling.planes && sampling.samples == sampling.UsedSamples() &&
                      sampling.alpha != TiffAlpha::kPremultiplied &&
                      (sampling.colour == TiffColour::kGrey || sampling.colour == TiffColour::kRgb ||
                       sampling.colour == TiffColour::kPalette);
  if (copied) {
    std::memcpy(out, planes[0], static_cast<std::size_t>(width) * static_cast<std::size_t>(sampling.samples) *
                                    static_cast<std::size_t>(sampling.bits / 8));
  } else if (sampling.bits == 16) {
    ConvertSamples<uint16_t>(sampling, planes, width, out);
  } else {
    ConvertSamples<uint8_t>(sampling, planes, width, out);
  }
}

}  // namespace mosaic
