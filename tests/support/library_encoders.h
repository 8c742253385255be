// Test pictures encoded with the libraries' own encoders (libwebp, giflib, libheif),
// for the readers' tests: made in the test, so no sample file is kept.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/pam_samples.h"

namespace mosaic {

// A picture of `channels` samples a pixel (3 or 4) and `bits` (8 to 16) whose every
// channel changes in both directions with a little noise; its alpha covers every value,
// 0 included.
SamplePicture PatternPicture(int32_t width, int32_t height, int channels, int bits = 8);

// WebP of an 8-bit RGB or RGBA picture, lossless (libwebp's simple encoder, which may
// change the colour under transparent pixels) or lossy at quality 80.
std::vector<uint8_t> EncodeWebp(const SamplePicture& picture, bool lossless);

// The same file with an EXIF chunk and an ICC profile (either may be empty), in the
// extended container.
std::vector<uint8_t> WebpWithChunks(const std::vector<uint8_t>& webp, const std::vector<uint8_t>& exif,
                                    const std::vector<uint8_t>& icc);

// An animation of the given RGBA frames of the canvas's size, lossless.
std::vector<uint8_t> AnimatedWebp(const std::vector<SamplePicture>& frames);

// An EXIF block (with its "Exif\0\0" prefix) naming `orientation`, little-endian.
std::vector<uint8_t> ExifWithOrientation(int orientation);

// A GIF of one frame (and optionally a second, after it): the screen's size, the
// frame's rectangle, its colour table and its indices, row by row top-down (written in
// the interlaced passes' order when `interlaced`).
struct GifFrame {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = -1;  // the transparent index, or -1
  std::vector<std::array<uint8_t, 3>> colours;  // 2, 4, ... 256 entries
  std::vector<uint8_t> indices;
};
std::vector<uint8_t> EncodeGif(int32_t screen_width, int32_t screen_height, const std::vector<GifFrame>& frames,
                               bool global_table = false);

// HEIF (HEVC) or AVIF (AV1) of a picture of 8, 10 or 12 bits, RGB or RGBA, nearly
// lossless; with irot/imir for an EXIF `orientation`, and an ICC profile if not empty.
enum class HeifCodec { kHevc, kAv1 };
std::vector<uint8_t> EncodeHeif(const SamplePicture& picture, HeifCodec codec, int orientation = 1,
                                const std::vector<uint8_t>& icc = {});

// Whether libheif has an encoder for the codec here.
bool HasHeifEncoder(HeifCodec codec);

// A small ICC profile's bytes (not a profile a colour engine would use: a header and
// a tag table, which readers carry through without reading).
std::vector<uint8_t> SampleIccProfile();

}  // namespace mosaic
